#pragma once

// What a request to one model service needs: where it is, which protocol it speaks, the
// model, the key and the configured context window. The dialog's jobs and the provider
// clients take it by value; the key is wiped wherever the endpoint goes.
//
//   auto endpoint = endpoint_of(provider, model, std::move(key));

#include <cstdint>
#include <optional>
#include <string>

#include "base/secure.h"
#include "hosts/model/records.h"

namespace korvane::assistant {

struct ProviderEndpoint {
  std::optional<std::uint64_t> context_window;
  std::string base_url;
  std::string model;  // empty for a model list
  // Empty means no key: no key header is sent.
  base::SecretString api_key;
  hosts::ProviderProtocol protocol = hosts::ProviderProtocol::Anthropic;
};

// Takes the key by value so that the caller's copy is wiped by the move.
ProviderEndpoint endpoint_of(const hosts::AiProvider& provider, const std::string& model, base::SecretString key);

}  // namespace korvane::assistant

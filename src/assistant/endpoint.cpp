/*
 * Gathers a provider's address, protocol and optional context window, with the chosen model and
 * key, into one endpoint value.
 */
#include "assistant/endpoint.h"

#include <utility>

namespace korvane::assistant {

ProviderEndpoint endpoint_of(const hosts::AiProvider& provider, const std::string& model, base::SecretString key) {
  ProviderEndpoint endpoint;
  // A zero or negative window stays unset; cast to unsigned, -1 would become enormous.
  if (provider.context_window && *provider.context_window > 0)
    endpoint.context_window = static_cast<std::uint64_t>(*provider.context_window);
  endpoint.base_url = provider.base_url;
  endpoint.model = model;
  endpoint.api_key = std::move(key);
  endpoint.protocol = provider.protocol;
  return endpoint;
}

}  // namespace korvane::assistant

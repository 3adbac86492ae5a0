#pragma once

// What the three wire protocols share: where a request goes, the key headers, the source
// key of stored raw answers, the default context window, the text of a host context, the
// reading of error bodies and their classification into ProviderErrors, and the model list.
// All pure: they run on any thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/endpoint.h"
#include "assistant/http.h"
#include "assistant/provider.h"
#include "assistant/records.h"
#include "hosts/model/records.h"

namespace korvane::assistant {

// Anthropic's own API host: the Messages protocol's extras and its single key header
// are for it alone. The Anthropic preset's address is built on it.
inline constexpr std::string_view kAnthropicApiHost = "api.anthropic.com";

inline constexpr std::string_view kElidedOutput = "[This output was removed to save room in the conversation.]";

struct ProviderRequest {
  std::string url;
  HttpHeaders headers;  // ("content-type", "application/json") first
  std::string body;     // compact JSON
};

// "/v1/messages", "/v1/chat/completions" or "/v1/responses".
std::string_view api_path(hosts::ProviderProtocol protocol);

// The base trimmed and without trailing "/", then the path; a path starting "/v1" loses
// that when the base already has a version segment (v1, v4, v1beta) after its host.
std::string join_endpoint_url(std::string_view base_url, std::string_view path);

// The host of a base address, lower case, without IPv6 brackets.
std::optional<std::string> provider_host(std::string_view base_url);
bool is_official_anthropic(const ProviderEndpoint& endpoint);

// The version and key headers of the endpoint's protocol, without the content type.
HttpHeaders provider_headers(const ProviderEndpoint& endpoint);

// Whether a key sent to this address would cross a network in the clear: anything but
// https (curl takes an address without a scheme as http) to a host that is not this
// machine, and an address whose host cannot be read. A private network is not this
// machine.
bool key_travels_in_clear(std::string_view url);
// A request that carries a key header and would send it in the clear; every request to
// a model service passes this check where it is sent, whatever built it.
bool request_exposes_key(std::string_view url, const HttpHeaders& headers);

// "protocol|base address|model": which stored raw answers may be sent back.
std::string provider_source_key(hosts::ProviderProtocol protocol, std::string_view base_url, std::string_view model);
// 200000 for Anthropic's own host, 32000 for a local or private host, else 128000.
std::uint64_t default_context_window(const ProviderEndpoint& endpoint);

// The "<context>" ... "</context>" text a context part reaches the model as.
std::string host_context_text(const HostContext& context);

// An error body's kind words ("type" and "code") and message.
struct ErrorTexts {
  std::string words;
  std::string message;
};
ErrorTexts error_texts(std::string_view body);

// A non-200 answer's error.
ProviderError classify_http_failure(std::uint16_t status, std::string_view body,
                                    std::optional<std::chrono::milliseconds> retry_after);
// An error object inside a 200 answer (an error event, or a JSON body with "error"):
// its status comes from its code words and is not kept.
ProviderError error_from_answer_json(std::string_view body);

// The model ids of a model-list body in the service's order, or none when it is not JSON
// or holds no list.
std::optional<std::vector<std::string>> parse_model_list(std::string_view body);

}  // namespace korvane::assistant

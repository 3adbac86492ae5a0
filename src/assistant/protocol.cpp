#include "assistant/protocol.h"

namespace korvane::assistant {

std::string_view api_path(hosts::ProviderProtocol protocol) {
  switch (protocol) {
    case hosts::ProviderProtocol::Anthropic: return "/v1/messages";
    case hosts::ProviderProtocol::OpenAi: return "/v1/chat/completions";
    case hosts::ProviderProtocol::OpenAiResponses: return "/v1/responses";
  }
  return "/v1/chat/completions";
}

std::string join_endpoint_url(std::string_view base_url, std::string_view path) {
  return std::string(base_url) + std::string(path);
}
std::optional<std::string> provider_host(std::string_view) {
  return std::nullopt;
}
bool is_official_anthropic(const ProviderEndpoint&) {
  return false;
}
HttpHeaders provider_headers(const ProviderEndpoint&) {
  return {};
}
std::string provider_source_key(hosts::ProviderProtocol, std::string_view, std::string_view) {
  return {};
}
std::uint64_t default_context_window(const ProviderEndpoint&) {
  return 128000;
}
std::string host_context_text(const HostContext&) {
  return {};
}
ErrorTexts error_texts(std::string_view) {
  return {};
}
ProviderError classify_http_failure(std::uint16_t status, std::string_view,
                                    std::optional<std::chrono::milliseconds> r) {
  return {.kind = ProviderErrorKind::Server, .detail = {}, .status = status, .retry_after = r};
}
ProviderError error_from_answer_json(std::string_view) {
  return {.kind = ProviderErrorKind::BadRequest};
}
std::optional<std::vector<std::string>> parse_model_list(std::string_view) {
  return std::nullopt;
}

}  // namespace korvane::assistant

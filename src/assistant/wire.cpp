#include "assistant/wire.h"

#include "assistant/anthropic.h"
#include "assistant/openai.h"
#include "assistant/responses.h"

namespace korvane::assistant {
namespace {
ProviderError not_yet() {
  return {.kind = ProviderErrorKind::Protocol, .detail = "not built yet"};
}
}  // namespace

ProviderRequest build_provider_request(const ProviderEndpoint& endpoint, const RequestInput& input) {
  switch (endpoint.protocol) {
    case hosts::ProviderProtocol::Anthropic: return build_messages_request(endpoint, input);
    case hosts::ProviderProtocol::OpenAi: return build_chat_request(endpoint, input);
    case hosts::ProviderProtocol::OpenAiResponses: return build_responses_request(endpoint, input);
  }
  return build_chat_request(endpoint, input);
}

std::unique_ptr<StreamDecoder> make_stream_decoder(hosts::ProviderProtocol protocol) {
  switch (protocol) {
    case hosts::ProviderProtocol::Anthropic: return make_messages_decoder();
    case hosts::ProviderProtocol::OpenAi: return make_chat_decoder();
    case hosts::ProviderProtocol::OpenAiResponses: return make_responses_decoder();
  }
  return make_chat_decoder();
}

asio::awaitable<AnswerResult> stream_provider_answer(AssistantHttp&, ProviderRequest, hosts::ProviderProtocol,
                                                     AnswerSink) {
  co_return std::unexpected(not_yet());
}

std::unique_ptr<ProviderClient> make_provider_client(std::shared_ptr<AssistantHttp>, ProviderEndpoint) {
  return nullptr;
}

ProviderFactory make_provider_factory(std::shared_ptr<AssistantHttp> http) {
  return [http](const hosts::AiProvider& provider, const std::string& model, base::SecretString key) {
    return make_provider_client(http, endpoint_of(provider, model, std::move(key)));
  };
}

asio::awaitable<std::expected<std::vector<std::string>, ProviderError>> list_models(AssistantHttp&, ProviderEndpoint) {
  co_return std::unexpected(not_yet());
}

asio::awaitable<std::expected<void, ProviderError>> test_connection(AssistantHttp&, ProviderEndpoint) {
  co_return std::unexpected(not_yet());
}

}  // namespace korvane::assistant

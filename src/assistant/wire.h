#pragma once

// The model services as the rest of the assistant meets them: the request and decoder of
// an endpoint's protocol, one streamed answer read into ProviderEvents, the ProviderClient
// the sessions use, and the provider dialog's two jobs. Coroutines here run on the
// runtime that drives the AssistantHttp they are given.
//
//   services.factory = make_provider_factory(http);
//   auto models = co_await list_models(*http, std::move(endpoint));
//   auto works = co_await test_connection(*http, std::move(endpoint));

#include <asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "assistant/endpoint.h"
#include "assistant/http.h"
#include "assistant/protocol.h"
#include "assistant/provider.h"
#include "assistant/sse.h"

namespace korvane::assistant {

ProviderRequest build_provider_request(const ProviderEndpoint& endpoint, const RequestInput& input);
std::unique_ptr<StreamDecoder> make_stream_decoder(hosts::ProviderProtocol protocol);

// Sends one request and reads its answer: events go to `sink` in arrival order; the
// result is the decoder's raw record, or why the answer failed (a status, an error inside
// the answer, an unreadable answer, a transport failure, a stream that broke off).
asio::awaitable<AnswerResult> stream_provider_answer(AssistantHttp& http, ProviderRequest request,
                                                     hosts::ProviderProtocol protocol, AnswerSink sink);

// The ProviderClient of the endpoint's protocol, sending through `http`.
std::unique_ptr<ProviderClient> make_provider_client(std::shared_ptr<AssistantHttp> http, ProviderEndpoint endpoint);
ProviderFactory make_provider_factory(std::shared_ptr<AssistantHttp> http);

// The service's model ids, in its order (possibly none).
asio::awaitable<std::expected<std::vector<std::string>, ProviderError>> list_models(AssistantHttp& http,
                                                                                    ProviderEndpoint endpoint);
// Asks the endpoint's model for one short answer; any complete streamed answer passes.
asio::awaitable<std::expected<void, ProviderError>> test_connection(AssistantHttp& http, ProviderEndpoint endpoint);

}  // namespace korvane::assistant

/*
 * Carries a request to a model service and turns its answer, or its failure, into values the
 * sessions can use. The protocol picks the builder and the decoder. stream_provider_answer then
 * makes sure the key may travel, posts, sorts out answers that failed or do not stream, and leaves
 * the rest to read_events, which passes the body through the event framing and the decoder to the
 * sink. WireClient and test_connection both take that path, while list_models makes a plain GET of
 * its own. Failures come back as ProviderError values inside the expected.
 */
#include "assistant/wire.h"

#include <utility>

#include "assistant/anthropic.h"
#include "assistant/openai.h"
#include "assistant/responses.h"
#include "assistant/texts.h"
#include "assistant/wire_json.h"
#include "base/unicode.h"

namespace korvane::assistant {
namespace {

constexpr std::size_t kErrorBodyLimit = 64 * 1024;
constexpr std::size_t kModelListLimit = 16 * 1024 * 1024;
constexpr std::size_t kShownBodyChars = 300;

// A timeout carries no detail, even when the failure has a text. Any other kind becomes Network
// and keeps its text unless that is blank, so a detail that is set has something to show.
ProviderError transport_error(const HttpFailure& failure) {
  if (failure.kind == HttpFailure::Kind::TimedOut)
    return {.kind = ProviderErrorKind::Timeout,
            .detail = std::nullopt,
            .status = std::nullopt,
            .retry_after = std::nullopt};
  ProviderError error{
      .kind = ProviderErrorKind::Network, .detail = std::nullopt, .status = std::nullopt, .retry_after = std::nullopt};
  if (!base::is_blank(failure.text)) error.detail = failure.text;
  return error;
}

// Nothing is sent: a key must not cross a network in the clear, whatever the address
// came from (typed, kept, or brought by sync).
ProviderError key_in_clear() {
  return {.kind = ProviderErrorKind::BadRequest,
          .detail = assistant_text("assistant.dialog.error.plain_http"),
          .status = std::nullopt,
          .retry_after = std::nullopt};
}

// A search rather than a comparison, so that a type with parameters such as "text/event-stream;
// charset=utf-8" passes. An answer without a content type counts as no stream.
bool is_event_stream(const HttpAnswer& answer) {
  return answer.content_type() && answer.content_type()->find("event-stream") != std::string::npos;
}

// A 200 answer that is no event stream: an error object, or something else entirely.
ProviderError unreadable_answer(std::string_view body) {
  // With exceptions off, a body that is not JSON gives a discarded value, which is no object, and
  // so goes on to the plain text below.
  const Json parsed = Json::parse(body.begin(), body.end(), nullptr, false);
  if (parsed.is_object() && parsed.contains("error")) return error_from_answer_json(body);
  const std::string text = base::utf8_lossy(body);
  // Each step moves `at` past one whole character, so the cut never splits a UTF-8 sequence: 300
  // two-byte letters are shown as 600 bytes.
  std::size_t at = 0;
  for (std::size_t n = 0; n < kShownBodyChars && at < text.size(); ++n) base::next_char_lossy(text, at);
  const std::string_view shown = base::trim_unicode_white(std::string_view(text).substr(0, at));
  ProviderError error = protocol_error(std::string(shown));
  if (shown.empty()) error.detail.reset();
  return error;
}

// Reads the event stream of one answer into `sink`; true once the answer is complete.
asio::awaitable<std::expected<std::optional<Json>, ProviderError>> read_events(HttpAnswer& answer,
                                                                               StreamDecoder& decoder,
                                                                               const AnswerSink& sink) {
  EventStream stream;
  bool stopped = false;
  // The callback can only answer true or false, so a decoder's error waits here until feed or end
  // has returned.
  std::optional<ProviderError> failed;
  std::vector<ProviderEvent> decoded;
  const EventStream::Sink deliver = [&](const SseEvent& e) {
    decoded.clear();
    // When an event fails to decode, nothing decoded from it reaches the sink. What earlier events
    // gave has already gone out and is not taken back.
    if (auto read = decoder.read(e, decoded); !read) {
      failed = std::move(read.error());
      return false;
    }
    for (const auto& event : decoded) {
      if (std::holds_alternative<provider_event::Stopped>(event)) stopped = true;
      sink(event);
    }
    return true;
  };
  std::string piece;
  // The decoder's own end of the answer closes the loop, so a service that keeps the connection
  // open after its last event does not hold up the result. A body that ends first leaves by the
  // break, and the checks below decide whether the answer was whole.
  while (!decoder.is_done()) {
    auto more = co_await answer.next_piece(piece);
    if (!more) co_return std::unexpected(transport_error(more.error()));
    if (!*more) break;
    auto fed = stream.feed(piece, deliver);
    if (!fed) co_return std::unexpected(std::move(fed.error()));
    if (failed) co_return std::unexpected(std::move(*failed));
  }
  // An event the body cut in two reads as no JSON; it is the answer that broke off.
  const bool cut = stream.mid_event();
  // The state is read before this call because end hands out the event still being gathered. That
  // may be a good last event without its blank line or only half of one, so `failed` has to be
  // checked once more.
  stream.end(deliver);
  if (failed) {
    // Only the not-JSON error of a cut event is replaced. An error the service sent as its last
    // event, without the closing blank line, keeps its own kind and detail.
    if (cut && failed->kind == ProviderErrorKind::Protocol && failed->detail == event_not_json().detail)
      co_return std::unexpected(answer_broke_off());
    co_return std::unexpected(std::move(*failed));
  }
  auto raw = decoder.finish();
  // A Stopped event is enough: a stream that gave one but closed before the decoder was done still
  // counts as whole. With neither, the raw record is dropped, though the sink has already had the
  // events.
  if (!decoder.is_done() && !stopped) co_return std::unexpected(answer_broke_off());
  co_return raw;
}

class WireClient final : public ProviderClient {
 public:
  WireClient(std::shared_ptr<AssistantHttp> http, ProviderEndpoint endpoint)
      : http_(std::move(http)),
        endpoint_(std::move(endpoint)),
        source_key_(provider_source_key(endpoint_.protocol, endpoint_.base_url, endpoint_.model)) {}

  asio::awaitable<AnswerResult> stream_answer(RequestInput input, AnswerSink sink) override {
    co_return co_await stream_provider_answer(*http_, build_provider_request(endpoint_, input), endpoint_.protocol,
                                              std::move(sink));
  }
  std::string source_key() const override { return source_key_; }
  std::uint64_t context_window() const override {
    return endpoint_.context_window ? *endpoint_.context_window : default_context_window(endpoint_);
  }

 private:
  std::shared_ptr<AssistantHttp> http_;
  ProviderEndpoint endpoint_;
  // Declared after endpoint_ because members are initialised in declaration order and this one is
  // computed from endpoint_, not from the argument that was moved away.
  std::string source_key_;
};

void ignore_event(const ProviderEvent&) {}

constexpr std::string_view kCheckSystem = "You check that a connection works. Reply with the word OK.";
constexpr std::string_view kCheckQuestion = "Reply with the word OK.";

// Starts from the request build_provider_request makes, so the check uses the same URL, headers
// and body form as a real message, and then edits the JSON to keep the answer short and free of
// tool calls.
ProviderRequest connection_check_request(const ProviderEndpoint& endpoint) {
  RequestInput input;
  input.prompt = kCheckSystem;
  ConversationMessage question;
  question.parts.push_back(part::Text{std::string(kCheckQuestion)});
  input.history.push_back(std::move(question));
  ProviderRequest request = build_provider_request(endpoint, input);
  Json body = Json::parse(request.body, nullptr, false);
  if (endpoint.protocol == hosts::ProviderProtocol::Anthropic && body.is_object()) body["max_tokens"] = 16;
  if (body.is_object()) {
    body.erase("tools");
    body.erase("tool_choice");
  }
  request.body = compact_json(body);
  return request;
}

}  // namespace

ProviderRequest build_provider_request(const ProviderEndpoint& endpoint, const RequestInput& input) {
  switch (endpoint.protocol) {
    case hosts::ProviderProtocol::Anthropic: return build_messages_request(endpoint, input);
    case hosts::ProviderProtocol::OpenAi: return build_chat_request(endpoint, input);
    case hosts::ProviderProtocol::OpenAiResponses: return build_responses_request(endpoint, input);
  }
  // Reached only by a value outside the enumerators. make_stream_decoder falls back to the same
  // protocol, so request and decoder still match.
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

asio::awaitable<AnswerResult> stream_provider_answer(AssistantHttp& http, ProviderRequest request,
                                                     hosts::ProviderProtocol protocol, AnswerSink sink) {
  // Has to come before the post, which moves the URL and headers away.
  if (request_exposes_key(request.url, request.headers)) co_return std::unexpected(key_in_clear());
  auto answer = co_await http.post(std::move(request.url), std::move(request.headers), std::move(request.body));
  if (!answer) co_return std::unexpected(transport_error(answer.error()));
  if (answer->status() != 200) {
    const std::string body = co_await read_body_limited(*answer, kErrorBodyLimit);
    co_return std::unexpected(classify_http_failure(answer->status(), std::string_view(body).substr(0, kErrorBodyLimit),
                                                    answer->retry_after()));
  }
  if (!is_event_stream(*answer)) {
    const std::string body = co_await read_body_limited(*answer, kErrorBodyLimit);
    co_return std::unexpected(unreadable_answer(std::string_view(body).substr(0, kErrorBodyLimit)));
  }
  const auto decoder = make_stream_decoder(protocol);
  // read_events takes the answer, the decoder and the sink by reference. They live in this
  // coroutine's frame, which stays until the awaited read is over.
  co_return co_await read_events(*answer, *decoder, sink);
}

std::unique_ptr<ProviderClient> make_provider_client(std::shared_ptr<AssistantHttp> http, ProviderEndpoint endpoint) {
  return std::make_unique<WireClient>(std::move(http), std::move(endpoint));
}

ProviderFactory make_provider_factory(std::shared_ptr<AssistantHttp> http) {
  // The lambda holds its own share of `http` and gives each client another, so a client can
  // outlive the factory that made it.
  return [http](const hosts::AiProvider& provider, const std::string& model, base::SecretString key) {
    return make_provider_client(http, endpoint_of(provider, model, std::move(key)));
  };
}

asio::awaitable<std::expected<std::vector<std::string>, ProviderError>> list_models(AssistantHttp& http,
                                                                                    ProviderEndpoint endpoint) {
  std::string url = join_endpoint_url(endpoint.base_url, "/v1/models");
  if (endpoint.protocol == hosts::ProviderProtocol::Anthropic) url += "?limit=1000";
  HttpHeaders headers = provider_headers(endpoint);
  if (request_exposes_key(url, headers)) co_return std::unexpected(key_in_clear());
  auto answer = co_await http.get(std::move(url), std::move(headers));
  if (!answer) co_return std::unexpected(transport_error(answer.error()));
  const std::string body = co_await read_body_limited(*answer, kModelListLimit);
  if (answer->status() != 200)
    co_return std::unexpected(classify_http_failure(answer->status(), body, answer->retry_after()));
  // No value means that no list was found and becomes an error; an empty list is a result.
  auto ids = parse_model_list(body);
  if (!ids) co_return std::unexpected(protocol_error("the list of models was not JSON"));
  co_return std::move(*ids);
}

asio::awaitable<std::expected<void, ProviderError>> test_connection(AssistantHttp& http, ProviderEndpoint endpoint) {
  auto result =
      co_await stream_provider_answer(http, connection_check_request(endpoint), endpoint.protocol, &ignore_event);
  if (!result) co_return std::unexpected(std::move(result.error()));
  co_return std::expected<void, ProviderError>{};
}

}  // namespace korvane::assistant

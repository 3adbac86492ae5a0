/*
 * Drives the assistant's provider client over real loopback sockets against scripted replies and
 * checks both the events it reports and the requests that arrive. A test queues replies on a
 * FakeProvider, points a ProviderEndpoint at it, and hands a coroutine to Runtime::run, which
 * turns the event loop on the calling thread until the coroutine ends. Replies have to be queued
 * first, because run does not return in between. The stream helper collects events as short texts
 * next to the final result, so what arrived before a failure can be checked too. Several tests
 * queue more replies than they expect to be used, so that an unwanted extra request would be
 * answered and counted.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "assistant/testing/event_text.h"
#include "assistant/wire.h"
#include "testsupport/fake_provider.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace korvane::assistant {
namespace {

using hosts::ProviderProtocol;
using testsupport::FakeChunk;
using testsupport::FakeProvider;
using testsupport::FakeReply;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// The assistant's runtime on the test's own thread: each call runs one coroutine to its end.
class Runtime {
 public:
  // The default limits and no certificate file suit the plain http tests. EXPECT_TRUE does not
  // stop the constructor, so the guard below keeps a failed build from being dereferenced; http()
  // may be used only when the build succeeded.
  explicit Runtime(HttpLimits limits = {}, std::optional<std::filesystem::path> ca = std::nullopt) {
    auto built = build_assistant_http_client(io_.get_executor(), {assistant_user_agent(), limits, std::move(ca)});
    EXPECT_TRUE(built.has_value());
    if (built) http_ = *built;
  }
  // Members would be destroyed in reverse order anyway, http_ before io_. The explicit reset puts
  // the release ahead of the poll, so handlers that the release makes ready can still run on a
  // living loop. poll does not block.
  ~Runtime() {
    http_.reset();
    io_.poll();
  }

  AssistantHttp& http() { return *http_; }
  // The provider factory takes shared ownership of the client, so it gets this pointer and not the
  // plain reference.
  const std::shared_ptr<AssistantHttp>& shared() { return http_; }

  // The completion handler runs inside the loop below, on this same thread, so it can write to the
  // two locals by reference without a lock. Exactly one of them is set when the coroutine ends:
  // the value, or the exception it threw.
  template <class T>
  T run(asio::awaitable<T> task) {
    std::optional<T> result;
    std::exception_ptr failure;
    asio::co_spawn(io_, std::move(task), [&](std::exception_ptr e, T value) {
      if (e)
        failure = e;
      else
        result = std::move(value);
    });
    // An io_context that ran out of work stays stopped, and a stopped one returns from its run
    // functions at once. Without the restart, a second call of run on the same Runtime could spin
    // without running its coroutine.
    io_.restart();
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!result && !failure && std::chrono::steady_clock::now() < give_up) io_.run_one_for(100ms);
    // An exception from the coroutine surfaces in the test body, as if the call had been an
    // ordinary one.
    if (failure) std::rethrow_exception(failure);
    EXPECT_TRUE(result.has_value()) << "the coroutine did not end";
    return std::move(*result);
  }

 private:
  asio::io_context io_;
  std::shared_ptr<AssistantHttp> http_;
};

// The key set here is the one the header checks look for, for instance as "Bearer sk-test". The
// base path may be empty or end in a slash; the tests use both.
ProviderEndpoint endpoint_at(const FakeProvider& service, ProviderProtocol protocol, std::string base_path = "") {
  ProviderEndpoint e;
  e.protocol = protocol;
  e.base_url = service.url(base_path);
  e.model = "m1";
  e.api_key = base::SecretString("sk-test");
  return e;
}

// Gives the same input on every call, which lets a test build the expected request body a second
// time and compare it with the one received.
RequestInput hello() {
  RequestInput input;
  input.prompt = "SYS";
  ConversationMessage m;
  m.parts.push_back(part::Text{"hello"});
  input.history.push_back(std::move(m));
  return input;
}

// On success the result holds an optional JSON value: the provider's own form of the answer, or
// nothing if the protocol yields none. On failure it holds the error, while the events seen until
// then stay in the list.
struct Streamed {
  std::vector<std::string> events;
  AnswerResult result;
};

// The endpoint comes by value and so lives in the coroutine's frame across suspensions. The client
// comes by reference and must outlive the coroutine.
asio::awaitable<Streamed> stream(AssistantHttp& http, ProviderEndpoint endpoint) {
  Streamed out{{}, std::nullopt};
  // The callback may fire at any time until the co_await below is done. It points into a local of
  // this coroutine, which stays in place in the frame for that long.
  std::vector<std::string>* events = &out.events;
  const auto protocol = endpoint.protocol;
  out.result =
      co_await stream_provider_answer(http, build_provider_request(endpoint, hello()), protocol,
                                      [events](const ProviderEvent& e) { events->push_back(testing::event_text(e)); });
  co_return out;
}

// Each event in chunks cut mid-line, so that framing across pieces is exercised on the wire.
FakeReply jagged(const std::vector<std::string>& data) {
  FakeReply reply;
  reply.headers.emplace_back("content-type", "text/event-stream; charset=utf-8");
  std::string all;
  // Events end in CRLF pairs here, so a cut can also fall between the carriage return and the line
  // feed.
  for (const auto& d : data) all += "data: " + d + "\r\n\r\n";
  // Cuts every 7 bytes, whatever the content. An event "data: [DONE]" with its two line ends is 16
  // bytes; starting on a cut it travels as "data: [", then "DONE]" with its line end, then the 2
  // bytes of the blank line. The last piece may be shorter, as substr stops at the end.
  for (std::size_t at = 0; at < all.size(); at += 7) reply.chunks.push_back({all.substr(at, 7), 1ms});
  return reply;
}

// One answer is told in three protocols and has to come out as nearly the same events. Differences
// that remain are deliberate parts of the table: when usage is reported, and what raw form is
// kept.
TEST(ProvidersPeerTest, EachProtocolStreamsTextThinkingCallsUsageAndStop) {
  struct Case {
    ProviderProtocol protocol;
    const char* base_path;
    const char* path;
    std::vector<std::string> data;
    std::vector<std::string> events;
    std::optional<std::string> raw;
  };
  // Calls are numbered among themselves: the tool block at index 2 of the first case and the item
  // at output_index 1 of the third both become call0. Argument pieces pass through unjoined, while
  // the raw form of the first case holds them parsed as {"a":1}. Usage is carried forward:
  // message_start gives 9/0/0/3, and the later output count of 4 makes it 9/4/0/3. In the third
  // case no event names a stop reason; the function call seen before response.completed makes it
  // tool_use.
  const Case cases[] = {
      {ProviderProtocol::Anthropic,
       "",
       "/v1/messages",
       {R"({"type":"message_start","message":{"usage":{"input_tokens":9,"cache_creation_input_tokens":3}}})",
        R"({"type":"content_block_start","index":0,"content_block":{"type":"thinking"}})",
        R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"why"}})",
        R"({"type":"content_block_start","index":1,"content_block":{"type":"text"}})",
        R"({"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"Sure"}})",
        R"({"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":"tu","name":"run"}})",
        R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"{\"a\""}})",
        R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":":1}"}})",
        R"({"type":"content_block_stop","index":2})",
        R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":4}})",
        R"({"type":"message_stop"})"},
       {"usage:9/0/0/3", "reasoning:why", "text:Sure", "call0:tu/run", "args0:{\"a\"", "args0::1}", "usage:9/4/0/3",
        "stop:tool_use"},
       R"([{"type":"thinking","thinking":"why","signature":""},{"type":"text","text":"Sure"},)"
       R"({"type":"tool_use","id":"tu","name":"run","input":{"a":1}}])"},
      {ProviderProtocol::OpenAi,
       "/api/paas/v4",
       "/api/paas/v4/chat/completions",
       {R"({"choices":[{"delta":{"reasoning_content":"why"}}]})", R"({"choices":[{"delta":{"content":"Sure"}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"c","function":{"name":"run","arguments":"{\"a\""}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":":1}"}}]}}]})",
        R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})",
        R"({"choices":[],"usage":{"prompt_tokens":9,"completion_tokens":4}})", "[DONE]"},
       {"reasoning:why", "text:Sure", "call0:c/run", "args0:{\"a\"", "args0::1}", "stop:tool_use", "usage:9/4/0/0"},
       R"({"reasoning_content":"why"})"},
      {ProviderProtocol::OpenAiResponses,
       "/v1",
       "/v1/responses",
       {R"({"type":"response.reasoning_text.delta","delta":"why"})",
        R"({"type":"response.output_text.delta","delta":"Sure"})",
        R"({"type":"response.output_item.added","output_index":1,"item":{"type":"function_call","call_id":"fc","name":"run"}})",
        R"({"type":"response.function_call_arguments.delta","output_index":1,"delta":"{\"a\""})",
        R"({"type":"response.function_call_arguments.delta","output_index":1,"delta":":1}"})",
        R"({"type":"response.completed","response":{"usage":{"input_tokens":9,"output_tokens":4}}})"},
       {"reasoning:why", "text:Sure", "call0:fc/run", "args0:{\"a\"", "args0::1}", "usage:9/4/0/0", "stop:tool_use"},
       std::nullopt},
  };
  // A new service and client for each case keep the request count at one and let no connection
  // carry over.
  for (const auto& c : cases) {
    FakeProvider service;
    service.push(jagged(c.data));
    Runtime runtime;
    const auto out = runtime.run(stream(runtime.http(), endpoint_at(service, c.protocol, c.base_path)));
    // Has to be an ASSERT, since the lines below dereference the result.
    ASSERT_TRUE(out.result.has_value()) << c.path << ": " << out.result.error().detail.value_or("");
    EXPECT_EQ(out.events, c.events) << c.path;
    // The first dereference opens the result, the second the optional inside it. A success without
    // a raw form compares equal to a case whose raw is nullopt.
    EXPECT_EQ(*out.result ? std::optional(compact_json(**out.result)) : std::nullopt, c.raw) << c.path;
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, c.path);
    EXPECT_EQ(requests[0].body, build_provider_request(endpoint_at(service, c.protocol, c.base_path), hello()).body);
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_TRUE(requests[0].header("user-agent").value_or("").starts_with("Korvane/"));
    // libcurl can add "Expect: 100-continue" to a POST by itself and then hold the body back for
    // an interim reply. The header must not appear.
    EXPECT_FALSE(requests[0].header("expect").has_value());
  }
}

// Covers failures told by the status, by a 200 with the wrong kind of body, by an event in the
// stream, and by a stream that stops too soon.
TEST(ProvidersPeerTest, FailedAnswersBecomeProviderErrors) {
  using Kind = ProviderErrorKind;
  // Kept out of the table because the wording of its detail is left open; only its presence is
  // checked, together with the text that arrived before the cut.
  auto cut = FakeReply::events({R"({"choices":[{"delta":{"content":"par"}}]})"});
  cut.end = FakeReply::End::Cut;
  auto limited = FakeReply::body(429, "application/json", R"({"error":{"message":"slow down"}})");
  // The two delays disagree on purpose: 1500 milliseconds against 9 seconds. The expected 1500ms
  // shows that the header in milliseconds wins.
  limited.headers.emplace_back("Retry-After-Ms", "1500");
  limited.headers.emplace_back("retry-after", "9");
  auto moved = FakeReply::body(302, "text/html", "moved");
  // The status is expected only where the HTTP status itself told of the failure. An error found
  // inside a 200 leaves it empty.
  struct Case {
    const char* name;
    FakeReply reply;
    Kind kind;
    std::optional<std::string> detail;
    std::optional<std::uint16_t> status;
    std::optional<std::chrono::milliseconds> retry_after;
  };
  std::vector<Case> cases;
  cases.push_back({"429 with both delays", limited, Kind::RateLimited, "slow down", 429, 1500ms});
  cases.push_back(
      {"200 with a JSON error",
       FakeReply::body(200, "application/json", R"({"error":{"type":"authentication_error","message":"who"}})"),
       Kind::KeyRejected, "who", std::nullopt, std::nullopt});
  // The body becomes the detail with its outer white space removed: the two leading spaces and the
  // final newline are gone from the expected text.
  cases.push_back({"200 with a page", FakeReply::body(200, "text/html", "  <html><body>Welcome</body></html>\n"),
                   Kind::Protocol, "<html><body>Welcome</body></html>", std::nullopt, std::nullopt});
  // The content type decides how the body is read. Though it looks like an event, it is not parsed
  // as one and comes back as the detail.
  cases.push_back({"200 stream-looking body of another type", FakeReply::body(200, "application/json", "data: {}\n\n"),
                   Kind::Protocol, "data: {}", std::nullopt, std::nullopt});
  cases.push_back({"an error event", FakeReply::events({R"({"error":{"type":"overloaded_error","message":"busy"}})"}),
                   Kind::Overloaded, "busy", std::nullopt, std::nullopt});
  // The HTTP reply itself is complete here, but no finish_reason and no [DONE] came, so the
  // partial text does not count as an answer.
  cases.push_back({"a stream that ends early", FakeReply::events({R"({"choices":[{"delta":{"content":"par"}}]})"}),
                   Kind::Network, "the answer broke off", std::nullopt, std::nullopt});
  cases.push_back({"an event that is no JSON", FakeReply::events({"{oops"}), Kind::Protocol, "an event was not JSON",
                   std::nullopt, std::nullopt});
  // The second event lacks its closing blank line. It must not be parsed as it stands, or the
  // error would be "an event was not JSON" instead of a broken answer.
  cases.push_back(
      {"a stream cut inside an event",
       FakeReply::body(200, "text/event-stream",
                       "data: {\"choices\":[{\"delta\":{\"content\":\"par\"}}]}\n\ndata: {\"choices\":[{\"del"),
       Kind::Network, "the answer broke off", std::nullopt, std::nullopt});
  cases.push_back({"a redirect is not followed", moved, Kind::BadRequest, "moved", 302, std::nullopt});
  for (auto& c : cases) {
    FakeProvider service;
    // The target needs the service's address, which is known only once this turn's service exists,
    // so the header is added here and not in the table.
    if (std::string(c.name) == "a redirect is not followed")
      c.reply.headers.emplace_back("location", service.url("/elsewhere/v1/chat/completions"));
    service.push(c.reply);
    // A good answer waits behind the failing one. A client that retried or followed the redirect
    // would receive it and succeed, and the count of one request below would be off as well.
    service.push(FakeReply::events({R"({"choices":[{"delta":{},"finish_reason":"stop"}]})", "[DONE]"}));
    Runtime runtime;
    const auto out = runtime.run(stream(runtime.http(), endpoint_at(service, ProviderProtocol::OpenAi)));
    ASSERT_FALSE(out.result.has_value()) << c.name;
    const auto& e = out.result.error();
    EXPECT_EQ(e.kind, c.kind) << c.name;
    EXPECT_EQ(e.detail, c.detail) << c.name;
    EXPECT_EQ(e.status, c.status) << c.name;
    EXPECT_EQ(e.retry_after, c.retry_after) << c.name;
    EXPECT_EQ(service.requests().size(), 1u) << c.name;
  }

  FakeProvider service;
  service.push(cut);
  Runtime runtime;
  const auto out = runtime.run(stream(runtime.http(), endpoint_at(service, ProviderProtocol::OpenAi)));
  ASSERT_FALSE(out.result.has_value());
  EXPECT_EQ(out.result.error().kind, Kind::Network);
  EXPECT_TRUE(out.result.error().detail.has_value());
  EXPECT_EQ(out.events, std::vector<std::string>{"text:par"});
}

// The limit applies to the gap between pieces and not to the whole answer. Nine pieces 150ms apart
// take about 1350ms, far beyond the limit of 400ms, yet each gap stays below it.
TEST(ProvidersPeerTest, TheSilenceLimitEndsAStallButNotASlowDrip) {
  Runtime runtime({.connect = 15s, .silence = 400ms});
  FakeProvider service;
  FakeReply drip;
  drip.headers.emplace_back("content-type", "text/event-stream");
  for (int i = 0; i < 8; ++i)
    drip.chunks.push_back({R"(data: {"choices":[{"delta":{"content":"x"}}]})"
                           "\n\n",
                           150ms});
  // No finish_reason was sent, so [DONE] alone completes the answer. It adds no event, which is
  // why the count stays at eight.
  drip.chunks.push_back({"data: [DONE]\n\n", 150ms});
  service.push(drip);
  const auto slow = runtime.run(stream(runtime.http(), endpoint_at(service, ProviderProtocol::OpenAi)));
  EXPECT_TRUE(slow.result.has_value());
  EXPECT_EQ(slow.events.size(), 8u);

  auto stall = FakeReply::events({R"({"choices":[{"delta":{"content":"x"}}]})"});
  // After its one event the reply goes quiet without ending. The text already delivered stays in
  // the events, and the error is Timeout, not the Network of a broken stream.
  stall.end = FakeReply::End::Stall;
  service.push(stall);
  const auto stalled = runtime.run(stream(runtime.http(), endpoint_at(service, ProviderProtocol::OpenAi)));
  ASSERT_FALSE(stalled.result.has_value());
  EXPECT_EQ(stalled.result.error().kind, ProviderErrorKind::Timeout);
  EXPECT_EQ(stalled.events, std::vector<std::string>{"text:x"});
}

// A peer that takes the connection and never answers: the head itself is awaited in silence.
class MuteListener {
 public:
  // The port in the zeroed address is 0, so the kernel picks a free one at bind, and getsockname
  // reads it back for url(). Nothing calls accept: the kernel completes the handshake for
  // connections in the listen queue, so a client connects and then waits for a head that does not
  // come.
  MuteListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~MuteListener() { ::close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST(ProvidersPeerTest, SilenceBeforeTheHeadTimesOutAndCancellingEndsTheRequestAtOnce) {
  MuteListener mute;
  // Connecting succeeds at once, so it is the 300ms of silence, not the 15s for connecting, that
  // ends the request.
  Runtime runtime({.connect = 15s, .silence = 300ms});
  ProviderEndpoint e;
  e.protocol = ProviderProtocol::OpenAi;
  e.base_url = mute.url();
  const auto out = runtime.run(stream(runtime.http(), e));
  ASSERT_FALSE(out.result.has_value());
  EXPECT_EQ(out.result.error().kind, ProviderErrorKind::Timeout);

  // With 60s of silence allowed, the time limit cannot be what ends this request within the 10s
  // checked below; only the cancellation can.
  Runtime patient({.connect = 15s, .silence = 60s});
  const auto started = std::chrono::steady_clock::now();
  // The lambda captures nothing and takes its needs as parameters, which are kept in the
  // coroutine's frame. Captures would live in the closure object instead and depend on its
  // lifetime.
  const auto raced = patient.run([](AssistantHttp& http, ProviderEndpoint endpoint) -> asio::awaitable<bool> {
    asio::steady_timer stop(co_await asio::this_coro::executor, 200ms);
    // The operator cancels the side that loses and resumes only after both have ended. Index 1
    // means the 200ms timer finished first, and the elapsed time therefore includes the end of the
    // cancelled request.
    auto r = co_await (stream(http, std::move(endpoint)) || stop.async_wait(asio::use_awaitable));
    co_return r.index() == 1;
  }(patient.http(), e));
  EXPECT_TRUE(raced);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// The same service is asked twice, first by a client given the test authority's file, then by one
// with the default authorities, which do not include it.
TEST(ProvidersPeerTest, TlsNeedsItsAuthority) {
  testsupport::TempDir dir;
  const auto tls = testsupport::make_test_certificates(dir.path());
  FakeProvider service(tls);
  service.push(FakeReply::events({R"({"choices":[{"delta":{},"finish_reason":"stop"}]})", "[DONE]"}));
  // The second reply is there for the client that should be refused. Were the certificate
  // accepted, that client would get a complete answer and the test would fail.
  service.push(FakeReply::events({R"({"choices":[{"delta":{},"finish_reason":"stop"}]})", "[DONE]"}));

  Runtime trusting({}, dir.path() / "ca.pem");
  const auto trusted = trusting.run(stream(trusting.http(), endpoint_at(service, ProviderProtocol::OpenAi)));
  EXPECT_TRUE(trusted.result.has_value());

  Runtime system;
  const auto refused = system.run(stream(system.http(), endpoint_at(service, ProviderProtocol::OpenAi)));
  ASSERT_FALSE(refused.result.has_value());
  EXPECT_EQ(refused.result.error().kind, ProviderErrorKind::Network);
  // Only the first client's request was recorded: the refusal comes in the handshake, before any
  // request or key is sent.
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST(ProvidersPeerTest, ModelListsByProtocolAndBase) {
  FakeProvider service;
  Runtime runtime;
  // A case sets either ids or kind, never both. An ids list that is present but empty means
  // success with no models.
  struct Case {
    ProviderProtocol protocol;
    const char* base_path;
    FakeReply reply;
    const char* path;
    std::optional<std::vector<std::string>> ids;
    std::optional<ProviderErrorKind> kind;
  };
  // The base path shapes the address: "/api/paas/v4/" with its final slash gives
  // "/api/paas/v4/models" without a doubled one, while Anthropic with no base path gets "/v1"
  // added. A list under "models" with "name" is read as well as one under "data" with "id".
  const Case cases[] = {
      {ProviderProtocol::Anthropic, "", FakeReply::body(200, "application/json", R"({"data":[{"id":"a"},{"id":"b"}]})"),
       "/v1/models?limit=1000", std::vector<std::string>{"a", "b"}, std::nullopt},
      {ProviderProtocol::OpenAi, "/api/paas/v4/",
       FakeReply::body(200, "application/json", R"({"models":[{"name":"g"}]})"), "/api/paas/v4/models",
       std::vector<std::string>{"g"}, std::nullopt},
      {ProviderProtocol::OpenAiResponses, "/v1", FakeReply::body(200, "application/json", R"({"data":[]})"),
       "/v1/models", std::vector<std::string>{}, std::nullopt},
      {ProviderProtocol::OpenAi, "/v1", FakeReply::body(200, "text/html", "<html>"), "/v1/models", std::nullopt,
       ProviderErrorKind::Protocol},
      {ProviderProtocol::OpenAi, "/v1", FakeReply::body(401, "application/json", R"({"error":"no"})"), "/v1/models",
       std::nullopt, ProviderErrorKind::KeyRejected},
  };
  // The service is shared by all cases and its record grows, so the expected count rises by one
  // per turn and the newest request is at the back.
  std::size_t seen = 0;
  for (const auto& c : cases) {
    service.push(c.reply);
    const auto listed = runtime.run(list_models(runtime.http(), endpoint_at(service, c.protocol, c.base_path)));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), ++seen);
    EXPECT_EQ(requests.back().method, "GET");
    EXPECT_EQ(requests.back().path, c.path);
    EXPECT_FALSE(requests.back().header("content-type").has_value());
    if (c.ids) {
      ASSERT_TRUE(listed.has_value()) << c.path;
      EXPECT_EQ(*listed, *c.ids);
    } else {
      ASSERT_FALSE(listed.has_value()) << c.path;
      EXPECT_EQ(listed.error().kind, *c.kind);
      if (c.kind == ProviderErrorKind::Protocol) {
        EXPECT_EQ(listed.error().detail, "the list of models was not JSON");
      }
    }
  }
  // The indexes follow the order of the table: request 0 is the Anthropic case, request 1 the
  // first OpenAi one. Each protocol carries the key in its own header.
  EXPECT_EQ(service.requests()[0].header("x-api-key"), "sk-test");
  EXPECT_EQ(service.requests()[0].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(service.requests()[1].header("authorization"), "Bearer sk-test");
}

// CR LF ends a header line in HTTP/1.1, so the rest of this key would be read as a header of its
// own. The call has to fail before a request leaves, hence the empty record at the end.
TEST(ProvidersPeerTest, AKeyThatWouldAddHeaderLinesIsNeverSent) {
  FakeProvider service;
  Runtime runtime;
  // Queued so that a request that did go out would get a valid list, and the call would visibly
  // succeed.
  service.push(FakeReply::body(200, "application/json", R"({"data":[]})"));
  auto endpoint = endpoint_at(service, ProviderProtocol::OpenAi, "/v1");
  endpoint.api_key = base::SecretString("sk-1\r\nx-injected: yes");
  const auto listed = runtime.run(list_models(runtime.http(), std::move(endpoint)));
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().kind, ProviderErrorKind::Network);
  EXPECT_TRUE(service.requests().empty());
}

// The service stands in for a proxy on loopback: every request for the other machine's
// address reaches it, headers and all, so whatever would cross the wire is seen.
TEST(ProvidersPeerTest, AKeyNeverGoesInTheClearToAnotherMachine) {
  FakeProvider service;
  Runtime runtime;
  testsupport::ScopedEnv proxy("http_proxy", service.url());
  testsupport::ScopedEnv no_proxy("no_proxy", std::nullopt);
  testsupport::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
  hosts::AiProvider provider;
  provider.protocol = ProviderProtocol::OpenAi;
  provider.base_url = "http://api.example.test/v1";
  const auto reply = [] {
    return FakeReply::events({R"({"choices":[{"delta":{"content":"hi"},"finish_reason":"stop"}]})", "[DONE]"});
  };

  // Without a key the request goes, through the stand-in.
  service.push(reply());
  auto keyless = make_provider_factory(runtime.shared())(provider, "m1", base::SecretString());
  EXPECT_TRUE(runtime.run(keyless->stream_answer(hello(), [](const ProviderEvent&) {})));
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_FALSE(service.requests()[0].header("authorization"));

  // With one, nothing is sent on any path: a message, a model list, a connection test.
  service.push(reply());
  auto keyed = make_provider_factory(runtime.shared())(provider, "m1", base::SecretString("sk-stored"));
  const auto answer = runtime.run(keyed->stream_answer(hello(), [](const ProviderEvent&) {}));
  ASSERT_FALSE(answer);
  // The refusal is the client's own and not a failed connection, which would be Network.
  EXPECT_EQ(answer.error().kind, ProviderErrorKind::BadRequest);
  // The two direct calls use Anthropic, which sends its key as x-api-key, so the final loop looks
  // for both header names.
  ProviderEndpoint endpoint;
  endpoint.protocol = ProviderProtocol::Anthropic;
  endpoint.base_url = provider.base_url;
  endpoint.model = "m1";
  endpoint.api_key = base::SecretString("sk-stored");
  EXPECT_FALSE(runtime.run(list_models(runtime.http(), endpoint)));
  EXPECT_FALSE(runtime.run(test_connection(runtime.http(), endpoint)));
  EXPECT_EQ(service.requests().size(), 1u);
  for (const auto& r : service.requests()) {
    EXPECT_FALSE(r.header("authorization")) << r.path;
    EXPECT_FALSE(r.header("x-api-key")) << r.path;
  }
}

// libcurl takes the proxy the environment names even for 127.0.0.1: a key for a service
// on this machine would reach the proxy, in clear over plain http. Whatever names one, the
// request goes straight to the service.
TEST(ProvidersPeerTest, AKeyForThisMachineNeverGoesThroughAProxy) {
  FakeProvider service;
  FakeProvider proxy;  // it records every request that would have crossed it
  Runtime runtime;
  const struct {
    const char* variable;
    std::optional<std::string> no_proxy;
  } cases[] = {
      {"http_proxy", std::nullopt},
      {"ALL_PROXY", std::nullopt},
      {"all_proxy", std::nullopt},
      {"http_proxy", "example.test,.corp.example"},
  };
  std::size_t served = 0;
  for (const auto& c : cases) {
    // Set inside the loop, so each variable is undone before the next case and only one proxy
    // variable is under test at a time.
    testsupport::ScopedEnv named(c.variable, proxy.url());
    testsupport::ScopedEnv no_proxy("no_proxy", c.no_proxy);
    testsupport::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
    service.push(FakeReply::body(200, "application/json", R"({"data":[{"id":"a"}]})"));
    const auto listed = runtime.run(list_models(runtime.http(), endpoint_at(service, ProviderProtocol::OpenAi, "/v1")));
    EXPECT_TRUE(listed.has_value()) << c.variable;
    ASSERT_EQ(service.requests().size(), ++served) << c.variable;
    EXPECT_EQ(service.requests().back().header("authorization"), "Bearer sk-test");
    // The text after the check is evaluated only when it fails, and then the proxy has at least
    // one request, so front() is not called on an empty list.
    EXPECT_TRUE(proxy.requests().empty()) << c.variable << ": " << proxy.requests().front().path;
  }
}

// What counts is that the answer reached its end, not what it says: a lone message_stop passes
// without any text, and a finish_reason passes without [DONE]. The third reply does say OK but
// lacks its completing event, and fails.
TEST(ProvidersPeerTest, TheConnectionTestAsksBrieflyAndPassesOnAnyCompleteAnswer) {
  FakeProvider service;
  Runtime runtime;
  service.push(FakeReply::events({R"({"type":"message_stop"})"}));
  EXPECT_TRUE(runtime.run(test_connection(runtime.http(), endpoint_at(service, ProviderProtocol::Anthropic))));
  service.push(FakeReply::events({R"({"choices":[{"delta":{"content":"OK"},"finish_reason":"stop"}]})"}));
  EXPECT_TRUE(runtime.run(test_connection(runtime.http(), endpoint_at(service, ProviderProtocol::OpenAi))));
  service.push(FakeReply::events({R"({"type":"response.output_text.delta","delta":"OK"})"}));
  const auto broke =
      runtime.run(test_connection(runtime.http(), endpoint_at(service, ProviderProtocol::OpenAiResponses)));
  ASSERT_FALSE(broke);
  EXPECT_EQ(broke.error().detail, "the answer broke off");

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 3u);
  // Compares the whole body, so a change in field order, prompt wording or the limit of 16 tokens
  // shows up here.
  EXPECT_EQ(requests[0].body,
            R"({"model":"m1","max_tokens":16,"stream":true,"system":[{"type":"text","text":"You check that a )"
            R"(connection works. Reply with the word OK.","cache_control":{"type":"ephemeral"}}],"messages":[{"role":)"
            R"("user","content":[{"type":"text","text":"Reply with the word OK.","cache_control":{"type":)"
            R"("ephemeral"}}]}]})");
  for (const auto& r : requests) {
    EXPECT_EQ(r.body.find("\"tools\""), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find("tool_choice"), std::string::npos) << r.body;
  }
}

// Follows the provider's settings through the factory into a working client: the protocol, the
// key, the context window and the address.
TEST(ProvidersPeerTest, TheFactoryMakesClientsOfTheProvidersProtocol) {
  FakeProvider service;
  Runtime runtime;
  hosts::AiProvider provider;
  provider.protocol = ProviderProtocol::OpenAi;
  provider.base_url = service.url("/v1/");
  provider.context_window = 64000;
  auto client = make_provider_factory(runtime.shared())(provider, " m1 ", base::SecretString("sk-f"));
  // The key is built from cleaned values: "/v1/" loses its final slash and " m1 " its spaces. Two
  // spellings of the same settings thus give the same key.
  EXPECT_EQ(client->source_key(), "openai|" + service.url("/v1") + "|m1");
  EXPECT_EQ(client->context_window(), 64000u);
  service.push(FakeReply::events({R"({"choices":[{"delta":{"content":"hi"},"finish_reason":"stop"}]})", "[DONE]"}));
  std::vector<std::string> events;
  const auto result = runtime.run(
      client->stream_answer(hello(), [&](const ProviderEvent& e) { events.push_back(testing::event_text(e)); }));
  EXPECT_TRUE(result.has_value());
  // One event on the wire carries both the text and the finish_reason and yields two events, text
  // first. The reason "stop" is reported as end_turn.
  EXPECT_EQ(events, (std::vector<std::string>{"text:hi", "stop:end_turn"}));
  EXPECT_EQ(service.requests().at(0).header("authorization"), "Bearer sk-f");
  EXPECT_EQ(service.requests().at(0).path, "/v1/chat/completions");
}

}  // namespace
}  // namespace korvane::assistant

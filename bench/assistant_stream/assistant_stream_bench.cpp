// A Chat Completions answer of 50 MB of small deltas, as a model service streams it, read
// by the assistant's HTTP client, cut into events and decoded into ProviderEvents, beside
// curl reading the same stream into /dev/null. Best of three runs each; the ratio of the
// two wall times is the figure (at most 1.5).
#include <sys/resource.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <cstdio>
#include <string>

#include "../figures.h"
#include "../scratch.h"
#include "assistant/wire.h"
#include "testsupport/fake_provider.h"
#include "testsupport/process.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

// User and system time together. RUSAGE_SELF counts the whole process with its threads;
// RUSAGE_CHILDREN counts a child once it has ended and been waited for.
double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Deltas of a few words each, in pieces of 64 KiB as a socket might carry them.
testsupport::FakeReply long_answer(std::size_t size, std::size_t& deltas) {
  std::string all;
  all.reserve(size + 4096);
  // An out parameter: the number of content events, against which the reader's own count is later
  // checked.
  deltas = 0;
  // The size is tested before an event is added, so the text runs past `size` by up to one event,
  // plus the closing lines. The 4096 spare bytes reserved above leave room for that.
  while (all.size() < size) {
    all += R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","choices":[{"index":0,"delta":{"content":")";
    // The modulo keeps the events nearly equal in length: the content runs from "word 0 " to "word
    // 999 ", a difference of two bytes.
    all += "word " + std::to_string(deltas % 1000) + " ";
    all += R"("},"finish_reason":null}]})"
           "\n\n";
    ++deltas;
  }
  // The closing event has an empty delta and is not counted in `deltas`.
  all +=
      R"(data: {"choices":[{"index":0,"delta":{},"finish_reason":"stop"}],"usage":{"prompt_tokens":5,"completion_tokens":9}})"
      "\n\ndata: [DONE]\n\n";
  testsupport::FakeReply reply;
  reply.headers.emplace_back("content-type", "text/event-stream");
  // The cuts ignore event boundaries, so an event can begin in one piece and end in the next, and
  // the reader has to join it. substr shortens the last piece: 50 MB becomes 763 pieces.
  for (std::size_t at = 0; at < all.size(); at += 64 * 1024) reply.chunks.push_back({all.substr(at, 64 * 1024), {}});
  return reply;
}

bench::Figures ours(testsupport::FakeProvider& service, const testsupport::FakeReply& reply, std::size_t deltas) {
  service.push(reply);
  asio::io_context io;
  auto http =
      assistant::build_assistant_http_client(io.get_executor(), {assistant::assistant_user_agent(), {}, std::nullopt});
  bench::must(http.has_value(), "the HTTP client");
  assistant::ProviderEndpoint endpoint;
  endpoint.protocol = hosts::ProviderProtocol::OpenAi;
  endpoint.base_url = service.url("/v1");
  endpoint.model = "m";
  assistant::RequestInput input;
  input.prompt = "S";
  std::size_t texts = 0;
  bool complete = false;
  // The client, the endpoint and the input are ready by now, so the clock covers the request and
  // the answer but not the setup.
  const auto t0 = Clock::now();
  const double cpu0 = cpu_seconds(RUSAGE_SELF);
  // The lambda works on this function's locals by reference, which holds because io.run() below
  // finishes before they go. asio::detached drops an exception, so a coroutine that throws leaves
  // `complete` false.
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto result = co_await assistant::stream_provider_answer(
            **http, assistant::build_provider_request(endpoint, input), endpoint.protocol,
            [&texts](const assistant::ProviderEvent& e) {
              if (std::holds_alternative<assistant::provider_event::TextDelta>(e)) ++texts;
            });
        complete = result.has_value();
      },
      asio::detached);
  io.run();
  // Both figures are taken before the check and the client's release, which stay outside the
  // measurement.
  const bench::Figures f{std::chrono::duration<double>(Clock::now() - t0).count(), cpu_seconds(RUSAGE_SELF) - cpu0};
  // An answer cut short would look fast, so a run counts only if the stream ended well and gave
  // one TextDelta for each delta built.
  bench::must(complete && texts == deltas, "the whole answer");
  http->reset();
  io.poll();
  return f;
}

bench::Figures reference(testsupport::FakeProvider& service, const testsupport::FakeReply& reply) {
  using namespace std::chrono_literals;
  service.push(reply);
  const auto t0 = Clock::now();
  // curl is a child process, so its CPU time is read from RUSAGE_CHILDREN. The wall time includes
  // starting it.
  const double cpu0 = cpu_seconds(RUSAGE_CHILDREN);
  // --data makes the request a POST, and -N turns off curl's output buffering.
  bench::must(testsupport::run({"curl", "-sN", "-o", "/dev/null", "-H", "content-type: application/json", "--data",
                                "{}", service.url("/v1/chat/completions")},
                               600s)
                      .exit_code == 0,
              "curl");
  return {std::chrono::duration<double>(Clock::now() - t0).count(), cpu_seconds(RUSAGE_CHILDREN) - cpu0};
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t scale = std::stoull(bench::take_option(argc, argv, "--scale=").value_or("1"));
  // --scale=50 gives an answer of 1,000,000 bytes. A scale of 0 is taken as 1, which avoids
  // dividing by zero.
  const std::size_t size = std::size_t{50'000'000} / std::max<std::size_t>(scale, 1);
  std::size_t deltas = 0;
  const auto reply = long_answer(size, deltas);
  testsupport::FakeProvider service;
  std::vector<bench::Figures> mine, theirs;
  // The two sides take turns, so a slow spell of the machine is less likely to fall on one side
  // alone. Both get the same reply, built once.
  for (int run = 0; run < 3; ++run) {
    mine.push_back(ours(service, reply, deltas));
    theirs.push_back(reference(service, reply));
  }
  const auto a = bench::best(mine);
  const auto b = bench::best(theirs);
  const double mb = static_cast<double>(size) / 1e6;
  std::printf("%-44s %8.3f s %8.2f s CPU %8.1f MB/s\n", "stream decoded to events, ours", a.seconds, a.cpu,
              mb / a.seconds);
  std::printf("%-44s %8.3f s %8.2f s CPU %8.1f MB/s\n", "curl -sN to /dev/null", b.seconds, b.cpu, mb / b.seconds);
  std::printf("%zu deltas; ratio %.2f (at most 1.5)\n", deltas, a.seconds / b.seconds);
  return 0;
}

#pragma once

// A model service for tests, speaking the session's ProviderClient seam: each attempt plays
// the next script (events, then a complete answer, a failure, or a stall that lasts until
// the request is cancelled) and records the RequestInput it was sent. The script is shared
// with the test, which may add attempts and read what was sent from any thread.
//
//   auto script = std::make_shared<ProviderScript>();
//   script->push(attempt::answer({text("hello"), stopped(StopReason::EndTurn)}));
//   services.factory = scripted_factory(script);

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "assistant/provider.h"

namespace korvane::assistant::testing {

namespace attempt {
struct Answer {
  std::vector<ProviderEvent> events;
  std::optional<Json> raw;
};
struct Fail {
  std::vector<ProviderEvent> events;
  ProviderError error;
};
// The events, then nothing until the request is cancelled.
struct Stall {
  std::vector<ProviderEvent> events;
};
inline Answer answer(std::vector<ProviderEvent> events, std::optional<Json> raw = {}) {
  return {std::move(events), std::move(raw)};
}
inline Fail fail(ProviderError error, std::vector<ProviderEvent> events = {}) {
  return {std::move(events), std::move(error)};
}
inline Stall stall(std::vector<ProviderEvent> events = {}) {
  return {std::move(events)};
}
}  // namespace attempt

using Attempt = std::variant<attempt::Answer, attempt::Fail, attempt::Stall>;

inline ProviderEvent text(std::string t) {
  return provider_event::TextDelta{std::move(t)};
}
inline ProviderEvent reasoning(std::string t) {
  return provider_event::ReasoningDelta{std::move(t)};
}
inline ProviderEvent stopped(StopReason reason) {
  return provider_event::Stopped{reason};
}
inline ProviderEvent usage(std::int64_t input, std::int64_t output, std::int64_t cache_read = 0,
                           std::int64_t cache_write = 0) {
  return provider_event::Usage{TokenUsage{input, output, cache_read, cache_write}};
}
// A whole call: its start and its arguments in one piece.
inline std::vector<ProviderEvent> call(std::size_t index, std::string id, std::string name, std::string arguments) {
  return {provider_event::CallStarted{std::move(id), std::move(name), index},
          provider_event::CallArgumentsDelta{std::move(arguments), index}};
}

class ProviderScript {
 public:
  std::string source_key = "scripted|http://127.0.0.1|model";
  std::uint64_t window = 100000;

  void push(Attempt a) {
    std::lock_guard lock(mutex_);
    attempts_.push_back(std::move(a));
  }
  void push_n(const Attempt& a, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) push(a);
  }
  std::vector<RequestInput> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }
  std::string key() const {
    std::lock_guard lock(mutex_);
    return std::string(key_.view());
  }

  // One attempt's script, recording its request; a script run dry fails the request.
  Attempt next(RequestInput input) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(input));
    if (attempts_.empty())
      return attempt::fail({.kind = ProviderErrorKind::Protocol, .detail = "the script has no more answers"});
    Attempt a = std::move(attempts_.front());
    attempts_.pop_front();
    return a;
  }
  void set_key(base::SecretString key) {
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Attempt> attempts_;
  std::vector<RequestInput> requests_;
  base::SecretString key_;
};

class ScriptedProvider final : public ProviderClient {
 public:
  explicit ScriptedProvider(std::shared_ptr<ProviderScript> script) : script_(std::move(script)) {}

  asio::awaitable<AnswerResult> stream_answer(RequestInput input, AnswerSink sink) override {
    Attempt a = script_->next(std::move(input));
    co_return co_await std::visit([&](auto& step) { return play(step, sink); }, a);
  }
  std::string source_key() const override { return script_->source_key; }
  std::uint64_t context_window() const override { return script_->window; }

 private:
  // Each event waits for the runtime once, as a stream's events would.
  static asio::awaitable<void> feed(const std::vector<ProviderEvent>& events, const AnswerSink& sink) {
    asio::steady_timer tick(co_await asio::this_coro::executor);
    for (const auto& e : events) {
      tick.expires_after(std::chrono::milliseconds(0));
      co_await tick.async_wait(asio::use_awaitable);
      sink(e);
    }
  }
  static asio::awaitable<AnswerResult> play(attempt::Answer& a, const AnswerSink& sink) {
    co_await feed(a.events, sink);
    co_return std::move(a.raw);
  }
  static asio::awaitable<AnswerResult> play(attempt::Fail& a, const AnswerSink& sink) {
    co_await feed(a.events, sink);
    co_return std::unexpected(a.error);
  }
  static asio::awaitable<AnswerResult> play(attempt::Stall& a, const AnswerSink& sink) {
    co_await feed(a.events, sink);
    asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours(24));
    co_await forever.async_wait(asio::use_awaitable);  // throws when the request is cancelled
    co_return std::unexpected(ProviderError{.kind = ProviderErrorKind::Timeout});
  }

  std::shared_ptr<ProviderScript> script_;
};

inline ProviderFactory scripted_factory(std::shared_ptr<ProviderScript> script) {
  return [script](const hosts::AiProvider&, const std::string&, base::SecretString key) {
    script->set_key(std::move(key));
    return std::make_unique<ScriptedProvider>(script);
  };
}

}  // namespace korvane::assistant::testing

#pragma once

// A transport for engine tests: the test plays the connection's side. Each start makes a
// run whose events the test sends on feed(n); the commands it receives are logged. Runs keep
// their factory alive: their threads may outlive the engine and the test that made them.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/channel.h"
#include "terminal/engine.h"
#include "terminal/inline_output.h"
#include "terminal/remote_exec.h"
#include "terminal/transport.h"
#include "testsupport/wait.h"
#include "vt/utf8.h"

namespace korvane::terminal::testing {

using namespace std::chrono_literals;

class ScriptedFactory : public TransportFactory, public std::enable_shared_from_this<ScriptedFactory> {
 public:
  std::optional<std::string> fail_with;  // the run returns this error at once
  std::vector<std::string> logins;

  std::unique_ptr<TransportRun> make_transport() override;
  const std::vector<std::string>& login_commands() const override { return logins; }

  EventSender feed(std::size_t run) {
    std::lock_guard lock(mutex_);
    return feeds_.at(run);
  }
  // What a reader thread of the run would apply output through.
  std::shared_ptr<InlineOutput> inline_output(std::size_t run) {
    std::lock_guard lock(mutex_);
    return inline_outputs_.at(run);
  }
  // The run's own sender into the parser's channel, once it runs: what is sent here is
  // queued at once.
  EventSender events(std::size_t run) {
    std::lock_guard lock(mutex_);
    return events_.at(run);
  }
  std::size_t runs() {
    std::lock_guard lock(mutex_);
    return feeds_.size();
  }
  std::vector<TransportCommand> commands() {
    std::lock_guard lock(mutex_);
    std::vector<TransportCommand> out;
    for (auto& c : log_) out.push_back(copy(c));
    return out;
  }
  // The bytes of every Input received so far.
  std::string input() {
    std::lock_guard lock(mutex_);
    std::string out;
    for (auto& c : log_)
      if (auto* i = std::get_if<command::Input>(&c)) out += i->bytes;
    return out;
  }
  std::vector<TerminalSize> resizes() {
    std::lock_guard lock(mutex_);
    std::vector<TerminalSize> out;
    for (auto& c : log_)
      if (auto* r = std::get_if<command::Resize>(&c)) out.push_back(r->size);
    return out;
  }
  void log(TransportCommand c) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(c));
  }
  void add_feed(EventSender s) {
    std::lock_guard lock(mutex_);
    feeds_.push_back(std::move(s));
    inline_outputs_.emplace_back();
    events_.emplace_back();
  }
  void set_inline_output(std::size_t run, std::shared_ptr<InlineOutput> output) {
    std::lock_guard lock(mutex_);
    inline_outputs_.at(run) = std::move(output);
  }
  void set_events(std::size_t run, EventSender events) {
    std::lock_guard lock(mutex_);
    events_.at(run) = std::move(events);
  }

 private:
  static TransportCommand copy(const TransportCommand& c) {
    if (auto* i = std::get_if<command::Input>(&c)) return *i;
    if (auto* raw = std::get_if<command::RawInput>(&c)) return *raw;
    if (auto* r = std::get_if<command::Resize>(&c)) return *r;
    if (std::holds_alternative<command::Close>(c)) return command::Close{};
    return command::Break{};
  }
  std::mutex mutex_;
  std::vector<EventSender> feeds_;
  std::vector<std::shared_ptr<InlineOutput>> inline_outputs_;
  std::vector<EventSender> events_;
  std::vector<TransportCommand> log_;
};

class ScriptedRun : public TransportRun {
 public:
  ScriptedRun(std::shared_ptr<ScriptedFactory> factory, std::size_t index, EventReceiver feed,
              std::optional<std::string> fail)
      : factory_(std::move(factory)), index_(index), feed_(std::move(feed)), fail_(std::move(fail)) {}

  void set_inline_output(std::shared_ptr<InlineOutput> output) override {
    factory_->set_inline_output(index_, std::move(output));
  }

  std::expected<void, TransportError> run(TerminalSize, CommandReceiver commands, EventSender events) override {
    if (fail_) return std::unexpected(TransportError{*fail_});
    factory_->set_events(index_, events);
    // The channel ends with the run, as a transport's does.
    struct Forget {
      ScriptedRun& run;
      ~Forget() { run.factory_->set_events(run.index_, {}); }
    } forget{*this};
    for (;;) {
      while (auto c = commands.try_recv()) {
        bool close = std::holds_alternative<command::Close>(*c);
        factory_->log(std::move(*c));
        if (close) return {};
      }
      auto e = feed_.recv_until(std::chrono::steady_clock::now() + 2ms);
      if (e) {
        bool last = std::holds_alternative<event::Exited>(*e);
        if (!events.send(std::move(*e))) return {};
        if (last) return {};
      } else if (e.error() == base::RecvError::Closed) {
        return {};
      }
    }
  }

 private:
  std::shared_ptr<ScriptedFactory> factory_;
  std::size_t index_;
  EventReceiver feed_;
  std::optional<std::string> fail_;
};

inline std::unique_ptr<TransportRun> ScriptedFactory::make_transport() {
  auto [tx, rx] = make_event_channel();
  add_feed(std::move(tx));
  return std::make_unique<ScriptedRun>(shared_from_this(), runs() - 1, std::move(rx), fail_with);
}

// How often `what` occurs in `text`.
inline std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Pumps the engine as the UI does until `done` holds.
inline bool pump_until(TerminalEngine& engine, const std::function<bool()>& done,
                       std::chrono::milliseconds limit = 5s) {
  return testsupport::wait_until(
      [&] {
        engine.pump();
        return done();
      },
      limit, 2ms);
}

// One look at the reply queue, never waiting: none while it is open and empty. The panels
// are woken by the reply instead (wait_exec_reply); a test or a benchmark pumps and looks.
inline std::optional<ExecReplyOutcome> poll_exec_reply(ReplyReceiver<ExecReply>& receiver) {
  auto got = receiver.try_recv();
  if (got) {
    if (*got) return std::move(**got);
    return exec_outcome::Error{std::move(got->error())};
  }
  if (got.error() == base::RecvError::Closed) return exec_outcome::NoAnswer{};
  return std::nullopt;
}

// One look at a command's reply, decoded as a panel decodes it: none while it is open and empty.
inline std::optional<ExecOutcome> poll_exec_output(ReplyReceiver<ExecReply>& receiver) {
  auto reply = poll_exec_reply(receiver);
  if (!reply) return std::nullopt;
  return decode_exec_reply(std::move(*reply));
}

// The text of one row, spacers skipped, trailing spaces removed.
inline std::string row_text(const vt::Terminal& term, int line) {
  std::string s;
  for (int col = 0; col < term.columns(); ++col) {
    const vt::Cell& c = term.cell({line, col});
    if (c.flags & vt::flags::kSpacers) continue;
    vt::append_utf8(s, c.ch);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Every row of scrollback and screen, joined by '|', without the blank rows at the end.
inline std::string all_text(TerminalEngine& engine) {
  return engine.with_terminal([](vt::Terminal& t) {
    std::vector<std::string> rows;
    for (int l = t.topmost_line(); l <= t.bottommost_line(); ++l) rows.push_back(row_text(t, l));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? "|" : "") + rows[i];
    return out;
  });
}

}  // namespace korvane::terminal::testing

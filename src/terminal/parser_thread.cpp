#include "terminal/parser_thread.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/thread_name.h"
#include "base/unicode.h"
#include "terminal/line_text.h"
#include "terminal/notices.h"
#include "terminal/translate.h"

namespace korvane::terminal {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kMouseReset = "\x1b[?1000;1002;1003l";

bool switches_mouse_off(const vt::Params& params, std::span<const std::uint8_t> intermediates, bool ignore,
                        std::uint8_t final) {
  if (final != 'l' || ignore || intermediates.size() != 1 || intermediates[0] != '?') return false;
  for (std::size_t i = 0; i < params.size(); ++i) {
    std::uint16_t v = params.raw(i);
    if (v == 1000 || v == 1002 || v == 1003) return true;
  }
  return false;
}

void notice(ParserContext& ctx, const std::string& text) {
  auto term = ctx.terminal->lock();
  write_terminal_notice_with(*term, ctx.processor, text);
  flush_terminal_replies(ctx, *term);
}

// Feeds one piece, cut at line feeds when lines are captured.
void feed_piece(ParserContext& ctx, vt::Terminal& term, const std::uint8_t* p, std::size_t n, bool collect,
                std::vector<std::string>& lines) {
  if (!collect) {
    ctx.processor.feed(term, p, n);
    return;
  }
  while (n > 0) {
    const void* lf = std::memchr(p, '\n', n);
    if (!lf) {
      ctx.processor.feed(term, p, n);
      return;
    }
    std::size_t before = std::size_t(static_cast<const std::uint8_t*>(lf) - p);
    ctx.processor.feed(term, p, before);
    if (!term.alt_screen_active() && !ctx.processor.sync_active()) lines.push_back(cursor_line_text(term));
    ctx.processor.feed(term, p + before, 1);
    p += before + 1;
    n -= before + 1;
  }
}

bool collects_lines(const settings::CompiledHighlightRules* rules) {
  if (!rules) return false;
  std::size_t n = std::min(rules->rules.size(), rules->patterns.size());
  for (std::size_t i = 0; i < n; ++i)
    if (rules->patterns[i] && rules->rules[i].notify) return true;
  return false;
}

void notify_rules(ParserContext& ctx, const std::vector<std::string>& lines) {
  OutputFeed& feed = *ctx.feed;
  const auto* rules = feed.rules.get();
  if (!rules || lines.empty()) return;
  const auto now = Clock::now();
  std::erase_if(feed.notified,
                [&](const OutputFeed::Remembered& r) { return r.at <= now && now - r.at >= OutputFeed::kNotifyAgain; });
  const std::size_t n = std::min(rules->rules.size(), rules->patterns.size());
  for (const std::string& line : lines) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto& re = rules->patterns[i];
      if (!re || !rules->rules[i].notify) continue;
      if (!RE2::PartialMatch(line, *re)) continue;
      bool seen = std::any_of(feed.notified.begin(), feed.notified.end(),
                              [&](const OutputFeed::Remembered& r) { return r.rule == i && r.line == line; });
      if (seen) continue;
      if (feed.notified.size() == OutputFeed::kNotifyMemory) feed.notified.pop_front();
      feed.notified.push_back({line, i, now});
      const auto& rule = rules->rules[i];
      std::string text = base::is_blank(rule.note) ? rule.pattern : rule.note;
      ctx.poster.post(ui_event::HighlightNotify{std::move(text), line});
      return;  // one notification per chunk
    }
  }
}

}  // namespace

OutputFeed::OutputFeed()
    : mouse_(
          [this](const vt::Params& p, std::span<const std::uint8_t> i, bool ignore, std::uint8_t f) {
            mouse_reset_ = switches_mouse_off(p, i, ignore, f);
            return mouse_reset_;
          },
          [this](std::string_view data, bool) { handle_shell_osc(osc_parameters(data), notifications, directory); }) {}

std::size_t OutputFeed::scan_mouse(const std::uint8_t* data, std::size_t len, bool& reset) {
  mouse_reset_ = false;
  std::size_t n = mouse_.advance(data, len);
  reset = mouse_reset_;
  return n;
}

void flush_terminal_replies(ParserContext& ctx, vt::Terminal& term) {
  auto replies = ctx.poster.shared().take_replies();
  if (replies.empty()) return;
  std::string bytes;
  std::optional<Palette> palette;
  for (auto& r : replies) {
    if (!r.color_index) {
      bytes += r.text;
      continue;
    }
    std::uint16_t index = *r.color_index;
    std::optional<vt::Rgb> set;
    if (index < term.color_overrides().size()) set = term.color_overrides()[index];
    if (!set) {
      if (!palette) palette = ctx.palette->get();
      set = default_color(*palette, index);
    }
    bytes += r.format(*set);
  }
  if (!bytes.empty()) ctx.commands.send(command::Input{std::move(bytes)});
}

void feed_terminal_output(ParserContext& ctx, std::string_view bytes) {
  {
    std::lock_guard lock(ctx.runs->mutex);
    ctx.runs->last_output = Clock::now();
    if (ctx.runs->run && !feed_command_run(*ctx.runs->run, bytes)) ctx.runs->run.reset();
  }
  OutputFeed& feed = *ctx.feed;
  auto rules = ctx.highlights->get();
  if (rules != feed.rules) {
    feed.rules = rules;
    feed.notified.clear();
  }
  // A copy of the recorder's sender: a stop during this chunk still lets its lines through.
  std::optional<RecorderSender> recording = ctx.recorder->copy();
  const bool collect = recording || collects_lines(rules.get());
  std::vector<std::string> lines;
  bool changed = false;
  {
    auto term = ctx.terminal->lock();
    term.listener().hold_wakeups();
    if (auto deadline = ctx.processor.sync_deadline(); deadline && *deadline <= Clock::now())
      ctx.processor.stop_sync(*term);
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
      bool reset = false;
      std::size_t n = feed.scan_mouse(p, left, reset);
      feed_piece(ctx, *term, p, n, collect, lines);
      if (reset)
        ctx.processor.feed(*term, reinterpret_cast<const std::uint8_t*>(kMouseReset.data()), kMouseReset.size());
      p += n;
      left -= n;
    }
    flush_terminal_replies(ctx, *term);
    changed = term.listener().release_wakeups();
  }
  if (changed) ctx.poster.wakeup();
  for (auto& n : feed.notifications) ctx.poster.post(ui_event::Notification{std::move(n.body), std::move(n.title)});
  feed.notifications.clear();
  if (feed.directory)
    ctx.poster.post(ui_event::CurrentDirectory{std::move(feed.directory->path), std::move(feed.directory->host)});
  feed.directory.reset();
  notify_rules(ctx, lines);
  if (recording && !lines.empty()) recording->send(recorder_message::Lines{std::move(lines)});
}

std::optional<Clock::time_point> login_deadline(const ParserContext& ctx) {
  if (!ctx.last_sent || ctx.login_queue.empty()) return std::nullopt;
  auto deadline = *ctx.last_sent + 3s;
  if (ctx.last_output) deadline = std::min(deadline, *ctx.last_output + 500ms);
  return deadline;
}

namespace {

// Messages take the time of the step they are read in: files given ahead are often read
// in the same step as rz's header that takes them, and must not seem to come after it.
void drain_zmodem_inbox(ParserContext& ctx, Clock::time_point now) {
  if (!ctx.zmodem.inbox) return;
  for (;;) {
    auto m = ctx.zmodem.inbox.try_recv();
    if (!m) {
      // The engine is gone: no answer will come, and an ended inbox is never waited on.
      if (m.error() == base::RecvError::Closed) ctx.zmodem.inbox = {};
      return;
    }
    apply_zmodem_output(ctx, ctx.zmodem.driver->control(std::move(*m), now));
  }
}

// A wait on the transport's events and the UI's ZMODEM answers together, for the time
// a transfer runs: the answer to a chooser comes on the inbox.
class EventsOrInbox {
 public:
  // Returns once either has something, or at `deadline`.
  void wait(ParserContext& ctx, std::optional<Clock::time_point> deadline) {
    ctx.events.attach(waker_);
    ctx.zmodem.inbox.attach(waker_);
    waker_->reset();
    if (!ctx.events.ready() && !ctx.zmodem.inbox.ready()) {
      asio::co_spawn(io_, waker_->wait(deadline), asio::detached);
      io_.run();
      io_.restart();
    }
    ctx.zmodem.inbox.detach(waker_);
    ctx.events.detach(waker_);
  }

 private:
  asio::io_context io_{1};
  std::shared_ptr<base::Waker> waker_ = std::make_shared<base::Waker>(io_.get_executor());
};

// Output of a command run is never taken for a transfer.
bool detect_zmodem(const ParserContext& ctx) {
  return !ctx.runs->running();
}

// A run still waiting learns that the session it was typed into is over.
void end_runs(ParserContext& ctx) {
  std::shared_ptr<CommandRun> run;
  {
    std::lock_guard lock(ctx.runs->mutex);
    run = std::move(ctx.runs->run);
  }
  if (run) end_command_run_session(*run);
}

void handle_output(ParserContext& ctx, std::string_view bytes) {
  const auto now = Clock::now();
  if (ctx.last_sent) ctx.last_output = now;
  drain_zmodem_inbox(ctx, now);
  // What changed the screen woke the UI once the terminal was let go (feed_terminal_output).
  apply_zmodem_output(ctx, ctx.zmodem.driver->feed(bytes, now, detect_zmodem(ctx)));
}

// When the parser thread wakes with no event: the end of a synchronized update, the next
// login command, a ZMODEM timeout.
std::optional<Clock::time_point> next_wake(const ParserContext& ctx) {
  std::optional<Clock::time_point> wake = ctx.processor.sync_deadline();
  if (auto due = login_deadline(ctx)) wake = wake ? std::min(*wake, *due) : *due;
  if (auto due = ctx.zmodem.driver->deadline()) wake = wake ? std::min(*wake, *due) : *due;
  return wake;
}

// False when the session ends.
bool handle_event(ParserContext& ctx, TransportEvent& ev) {
  return std::visit(
      [&](auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::Connected>) {
          ctx.last_sent = Clock::now();
          ctx.last_output.reset();
          ctx.poster.post(e);
        } else if constexpr (std::is_same_v<E, event::Output>) {
          handle_output(ctx, e.bytes);
        } else if constexpr (std::is_same_v<E, event::Prompt>) {
          ctx.poster.post(std::move(e));
        } else if constexpr (std::is_same_v<E, event::OsDetected>) {
          ctx.poster.post(e);
        } else if constexpr (std::is_same_v<E, event::Latency>) {
          ctx.poster.post(e);
        } else if constexpr (std::is_same_v<E, event::WorkingDirectory>) {
          ctx.poster.post(std::move(e));
        } else if constexpr (std::is_same_v<E, event::LegacyAlgorithmsNeeded>) {
          ctx.poster.post(e);
        } else if constexpr (std::is_same_v<E, event::Restore>) {
          // Kept output is shown, never answered: no replies, no clipboard.
          auto term = ctx.terminal->lock();
          term.listener().set_muted(true);
          ctx.processor.feed(*term, e.bytes);
          term.listener().set_muted(false);
          ctx.poster.wakeup();
        } else if constexpr (std::is_same_v<E, event::Exited>) {
          apply_zmodem_output(ctx, ctx.zmodem.driver->connection_ended());
          std::string code = std::to_string(e.code);
          notice(ctx, e.signal ? tr("terminal.notice.exited_signal", {{"signal", *e.signal}, {"code", code}})
                               : tr("terminal.notice.exited", {{"code", code}}));
          ctx.poster.post(e);
          ctx.poster.wakeup();
          return false;
        } else if constexpr (std::is_same_v<E, event::Cancelled>) {
          notice(ctx, tr("terminal.notice.cancelled"));
          ctx.poster.post(event::Exited{});
          ctx.poster.wakeup();
          return false;
        } else if constexpr (std::is_same_v<E, event::Lost>) {
          apply_zmodem_output(ctx, ctx.zmodem.driver->connection_ended());
          notice(ctx, tr("terminal.notice.lost", {{"reason", e.reason}}));
          ctx.poster.post(ui_event::Ended{e.reason});
          ctx.poster.wakeup();
        } else if constexpr (std::is_same_v<E, event::Error>) {
          apply_zmodem_output(ctx, ctx.zmodem.driver->connection_ended());
          notice(ctx, tr("terminal.notice.error", {{"error", e.text}}));
          ctx.poster.post(ui_event::Ended{e.text});
          ctx.poster.wakeup();
        }
        return true;
      },
      ev);
}

void timer_step(ParserContext& ctx, Clock::time_point now) {
  drain_zmodem_inbox(ctx, now);
  if (auto due = ctx.zmodem.driver->deadline(); due && *due <= now)
    apply_zmodem_output(ctx, ctx.zmodem.driver->tick(now));
  {
    auto term = ctx.terminal->lock();
    if (auto deadline = ctx.processor.sync_deadline(); deadline && *deadline <= now) {
      ctx.processor.stop_sync(*term);
      flush_terminal_replies(ctx, *term);
    }
  }
  ctx.poster.wakeup();
}

}  // namespace

InlineOutput::InlineOutput() : waker_(std::make_shared<base::Waker>([signal = signal_] { signal->raise(); })) {}

bool InlineOutput::apply(std::string_view bytes) {
  std::unique_lock held(gate_, std::try_to_lock);
  if (!held || !context_) return false;
  ParserContext& ctx = *context_;
  // A transfer's answers and timers belong to the parser thread; an event already queued
  // goes first.
  if (!ctx.zmodem.driver->idle() || ctx.events.ready()) return false;
  handle_output(ctx, bytes);
  // The parser thread looks again at what it waits for (a login command now due sooner, a
  // transfer that began).
  if (!ctx.zmodem.driver->idle() || next_wake(ctx) != waits_until_) signal_->raise();
  return true;
}

void InlineOutput::attach(ParserContext* context) {
  if (context_) context_->events.detach(waker_);
  context_ = context;
  if (context_) context_->events.attach(waker_);
}

void InlineOutput::wait(std::unique_lock<std::mutex>& held, std::optional<Clock::time_point> deadline) {
  waits_until_ = deadline;
  {
    std::lock_guard lock(signal_->mutex);
    signal_->raised = false;
  }
  // After this an event raises the signal; one that came before is seen by ready().
  waker_->reset();
  const bool ready = context_->events.ready();
  held.unlock();
  if (!ready) {
    std::unique_lock lock(signal_->mutex);
    if (deadline)
      signal_->woken.wait_until(lock, *deadline, [&] { return signal_->raised; });
    else
      signal_->woken.wait(lock, [&] { return signal_->raised; });
  }
  held.lock();
}

void run_terminal_parser(ParserContext ctx) {
  base::set_thread_name("terminal-parser");
  EventsOrInbox both;
  // Kept by the reader as well, which may still try to apply output after this thread ends.
  const std::shared_ptr<InlineOutput> gate = ctx.inline_output;
  auto held = gate->hold();
  gate->attach(&ctx);
  for (;;) {
    auto now = Clock::now();
    if (!ctx.zmodem.driver->idle() && ctx.last_sent) {
      // Typing waits until the transfer is over.
      ctx.last_sent = now;
      ctx.last_output = now;
    }
    if (auto due = login_deadline(ctx); due && now >= *due) {
      std::string line = std::move(ctx.login_queue.front());
      ctx.login_queue.pop_front();
      line.push_back('\r');
      ctx.last_sent = now;
      ctx.last_output.reset();
      ctx.commands.send(command::Input{std::move(line)});
    }
    const std::optional<Clock::time_point> wake = next_wake(ctx);
    std::expected<TransportEvent, base::RecvError> ev = std::unexpected(base::RecvError::Empty);
    if (!ctx.zmodem.driver->idle() && ctx.zmodem.inbox) {
      // The gate stays held: output waits in the channel while a transfer runs.
      both.wait(ctx, wake);
      ev = ctx.events.try_recv();
    } else {
      ev = ctx.events.try_recv();
      if (!ev && ev.error() == base::RecvError::Empty) {
        gate->wait(held, wake);
        ev = ctx.events.try_recv();
        // Woken early (output applied by the reader, or nothing at all): look again.
        if (!ev && ev.error() == base::RecvError::Empty && !(wake && Clock::now() >= *wake)) continue;
      }
    }
    if (!ev) {
      if (ev.error() == base::RecvError::Closed) break;
      timer_step(ctx, Clock::now());
      continue;
    }
    if (!handle_event(ctx, *ev)) break;
  }
  gate->attach(nullptr);
  held.unlock();
  // A session that ended (a disconnect closes the channel with no event) transfers nothing:
  // an upload that waited must not look as if it still did.
  if (ctx.zmodem.busy) ctx.zmodem.busy->store(false);
  end_runs(ctx);
}

}  // namespace korvane::terminal

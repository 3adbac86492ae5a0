/*
 * Starts a terminal session, applies what comes back from it and ends it again. start_session()
 * builds the queues, the VT state and two detached threads. Commands go to the transport, whose
 * events go to the parser, and the parser's poster puts UI events into ui_tx_ under the generation
 * the session was started with. pump() drains them on the UI thread and drops those of another
 * generation, so replacing or ending a session advances the generation first. Palette, highlight
 * rules and recorder sit in shared slots, which lets a change reach a parser that already runs.
 */
#include "terminal/engine.h"

#include <limits>
#include <system_error>
#include <thread>
#include <type_traits>

#include "base/thread_name.h"
#include "base/unicode.h"
#include "terminal/kept_output.h"
#include "terminal/line_text.h"
#include "terminal/notices.h"
#include "terminal/pages_ahead.h"
#include "terminal/session_threads.h"
#include "terminal/program_text.h"
#include "terminal/translate.h"

namespace korvane::terminal {
namespace {

using namespace std::chrono_literals;

// The teardown order matters. An error is sent while the event channel is open, the run is
// destroyed next, and only then are this thread's ends of `events` and `alive` given up. The
// unnamed token lasts until the function returns, so the thread counts as a session thread through
// the whole teardown.
void run_transport_thread(std::unique_ptr<TransportRun> run, TerminalSize size, CommandReceiver commands,
                          EventSender events, base::Sender<char> alive, SessionThreadToken) {
  base::set_thread_name("terminal-transport");
  auto result = run->run(size, std::move(commands), events);
  if (!result) events.send(event::Error{result.error().text});
  run.reset();
  events.reset();
  alive.reset();
}

void run_parser_thread(ParserContext context, SessionThreadToken) {
  run_terminal_parser(std::move(context));
}

}  // namespace

// A signal takes precedence over the plain exit code: code 2 without a signal gives the
// exited_code text with "2", while the same code with a signal gives exited_signal with both
// values.
std::string lifecycle_label(const Lifecycle& l) {
  switch (l.state) {
    case LifecycleState::Starting: return tr("terminal.lifecycle.starting");
    case LifecycleState::Running: return tr("terminal.lifecycle.running");
    case LifecycleState::Exited: {
      std::string code = std::to_string(l.exit_code);
      if (l.signal) return tr("terminal.lifecycle.exited_signal", {{"signal", *l.signal}, {"code", code}});
      return tr("terminal.lifecycle.exited_code", {{"code", code}});
    }
    case LifecycleState::Failed: return tr("terminal.lifecycle.failed_with", {{"error", l.reason}});
    case LifecycleState::Closing: return tr("terminal.lifecycle.closing");
  }
  // Each enumerator returns above, so this is reached only by a value outside the enum.
  return {};
}

TerminalEngine::TerminalEngine(std::shared_ptr<TransportFactory> factory, EngineOptions options)
    : factory_(std::move(factory)),
      highlights_(std::make_shared<HighlightSlot>(options.highlights)),
      palette_(std::make_shared<Slot<Palette>>(options.palette)),
      cursor_(options.cursor),
      software_renderer_(options.software_renderer) {
  pages_ahead::install();
  // The UI channel must exist before start_session(), which copies its sender into the session's
  // poster. It outlives single sessions: a reconnect keeps using it.
  auto [tx, rx] = base::make_channel<PostedEvent>(base::kUnbounded);
  ui_tx_ = std::move(tx);
  ui_rx_ = std::move(rx);
  session_ = start_session(std::nullopt, options.hold_transport);
  command_handle_->set(session_.commands);
}

TerminalEngine::~TerminalEngine() {
  // Done first, while session_ still has its terminal: the final line is read from there under the
  // lock.
  end_recording();
  // Nothing is waited for: the transport ends its connection on its own thread and the
  // parser ends when its channel closes.
  if (session_.commands) session_.commands.send(command::Close{});
  command_handle_->clear();
}

vt::Config TerminalEngine::vt_config() const {
  vt::Config config;
  config.default_cursor_style = cursor_;
  return config;
}

// Builds a session and returns it without touching session_, so reconnect() can keep the old one
// until the new one stands. It reads generation_ and size_ as they are now; both must be up to
// date before the call.
TerminalEngine::Session TerminalEngine::start_session(std::optional<std::string> kept_output, bool hold) {
  Session s;
  auto [cmd_tx, cmd_rx] = make_command_queue();
  auto [ev_tx, ev_rx] = make_event_channel();
  auto [alive_tx, alive_rx] = base::make_channel<char>(1);
  auto [zmodem_tx, zmodem_rx] = base::make_channel<zmodem::ZmodemControl>(base::kUnbounded);
  s.commands = cmd_tx;
  s.alive = std::move(alive_rx);
  s.shared = std::make_shared<SessionShared>();
  s.zmodem = std::move(zmodem_tx);
  s.shared->size.set(size_);
  UiPoster poster(ui_tx_, wake_, generation_, s.shared);
  // The size is capped before it is narrowed to int: 80 columns stay 80, 70000 become 65534.
  s.terminal = std::make_shared<SharedTerminal>(vt_config(), int(std::min<std::uint64_t>(size_.columns, 65534)),
                                                int(std::min<std::uint64_t>(size_.rows, 65534)), poster);

  ParserContext ctx{.commands = cmd_tx,
                    .poster = poster,
                    .terminal = s.terminal,
                    .palette = palette_,
                    .highlights = highlights_,
                    .events = std::move(ev_rx),
                    .processor = {},
                    .login_queue = {},
                    .last_sent = {},
                    .last_output = {},
                    .feed = std::make_unique<OutputFeed>(),
                    .alive = alive_tx,
                    .zmodem = {}};
  ctx.zmodem.inbox = std::move(zmodem_rx);
  ctx.zmodem.busy = s.zmodem_busy;
  ctx.runs = s.runs;
  ctx.recorder = recorder_;
  for (const auto& line : factory_->login_commands()) ctx.login_queue.push_back(line);
  // Kept output is replayed before either thread starts, so it comes ahead of anything the new
  // session prints. The listener is muted for the replay only, and the lock ends with this block.
  if (kept_output) {
    auto term = s.terminal->lock();
    term.listener().set_muted(true);
    ctx.processor.feed(*term, *kept_output);
    term.listener().set_muted(false);
  }
  auto run = factory_->make_transport();
  s.direct = run->direct_input();
  run->set_inline_output(ctx.inline_output);
  // This pointer shares ownership of the whole SessionShared but points at its size, so the slot
  // stays valid for as long as the transport holds it.
  run->set_latest_size(std::shared_ptr<const Slot<TerminalSize>>(s.shared, &s.shared->size));
  try {
    std::thread(run_parser_thread, std::move(ctx), SessionThreadToken{}).detach();
  } catch (const std::system_error&) {
    // Without a parser nobody would take the transport's events, so the transport is neither
    // launched nor held. The returned session still has its command sender and terminal, which the
    // other methods use without a check.
    lifecycle_ = {LifecycleState::Failed, 0, std::nullopt, "terminal parser thread"};
    return s;
  }
  HeldTransport transport{std::move(run), std::move(cmd_rx), std::move(ev_tx), std::move(alive_tx)};
  if (hold) {
    held_ = std::move(transport);
  } else {
    launch_transport(std::move(transport));
  }
  return s;
}

void TerminalEngine::launch_transport(HeldTransport held) {
  try {
    // size_ is copied at this moment. A held transport therefore starts with the size the engine
    // has when it is launched, not the one it had when the transport was made.
    std::thread(run_transport_thread, std::move(held.run), size_, std::move(held.commands), std::move(held.events),
                std::move(held.alive), SessionThreadToken{})
        .detach();
  } catch (const std::system_error&) {
    lifecycle_ = {LifecycleState::Failed, 0, std::nullopt, "terminal transport thread"};
  }
}

void TerminalEngine::start_transport() {
  if (!held_) return;
  // held_ is emptied before the launch, so a second call finds nothing and returns.
  HeldTransport held = std::move(*held_);
  held_.reset();
  launch_transport(std::move(held));
}

void TerminalEngine::next_generation() {
  // Stops at the largest value instead of wrapping round to 0.
  if (generation_ < std::numeric_limits<std::uint64_t>::max()) ++generation_;
}

void TerminalEngine::reconnect(bool keep_screen) {
  // Advanced before anything else: events the old session has queued or still posts no longer
  // match, and the new poster takes the new number.
  next_generation();
  session_.commands.send(command::Close{});
  std::optional<std::string> kept;
  if (keep_screen) {
    auto term = session_.terminal->lock();
    // Leaving the alternate screen first makes the capture take the main screen's lines and not
    // those of a full-screen program.
    if (term->alt_screen_active()) term->leave_alt_screen();
    kept = capture_kept_output(*term, term->total_lines());
  }
  // A restart before the first start: the run kept back is never started.
  held_.reset();
  // Reset before start_session(), which may itself set Failed when a thread cannot be started; a
  // later reset would hide that.
  lifecycle_ = {};
  title_.reset();
  latency_.reset();
  shell_location_.reset();
  find_.reset();
  Session next = start_session(std::move(kept));
  // After the swap `next` is the previous session, and it is released when the function returns.
  std::swap(session_, next);
  next.commands.send(command::Close{});
  command_handle_->set(session_.commands);
  redraw();
}

void TerminalEngine::disconnect(std::string_view notice_text) {
  // From here the session's own Exited or Ended event is ignored, so this method writes the
  // notice, the prompt and the final state itself. The terminal is kept, and with it the text on
  // screen.
  next_generation();
  held_.reset();
  session_.commands.send(command::Close{});
  command_handle_->clear();
  shell_location_.reset();
  {
    // The block gives the lock back before show_reconnect_prompt() takes it for its own notice.
    auto term = session_.terminal->lock();
    write_terminal_notice(*term, notice_text);
  }
  show_reconnect_prompt();
  lifecycle_ = {LifecycleState::Exited, 0, std::nullopt, {}};
  redraw();
}

// Unlike disconnect() it writes nothing into the terminal. The new generation also keeps late
// events of the session from replacing the Closing state.
void TerminalEngine::begin_closing() {
  next_generation();
  held_.reset();
  lifecycle_ = {LifecycleState::Closing, 0, std::nullopt, {}};
  session_.commands.send(command::Close{});
  command_handle_->clear();
  shell_location_.reset();
  redraw();
}

void TerminalEngine::show_reconnect_prompt() {
  if (!reconnect_offer_) return;
  auto term = session_.terminal->lock();
  write_terminal_notice(*term, tr("terminal.notice.reconnect_or_close"));
}

// The recorder's sender goes into the slot only once its thread has started. If the start fails,
// the error text is returned and no recording is marked as running, though an earlier one has
// already been ended.
std::expected<TerminalEngine::RecordingStart, std::string> TerminalEngine::start_recording(std::string path,
                                                                                           base::UniqueFd file) {
  if (recording_path_) {
    recording_path_.reset();
    end_recording();
    redraw();
  }
  auto [tx, rx] = base::make_channel<RecorderMessage>(base::kUnbounded);
  auto [result_tx, result_rx] = base::make_channel<RecordingOutcome>(1);
  try {
    // Counted as a session thread: the program's end waits until a recording's last lines
    // are in its file.
    std::thread([file = std::move(file), rx = std::move(rx), result_tx = std::move(result_tx),
                 counted = SessionThreadToken{}]() mutable {
      run_recorder(std::move(file), std::move(rx), std::move(result_tx));
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(os_error_text(e.code().value()));
  }
  recorder_->set(std::move(tx));
  // Ids count up from 1 and are not reused, which lets finish_recording() tell a late report of
  // recording 1 from recording 2.
  recording_id_ = ++recording_counter_;
  recording_path_ = std::move(path);
  redraw();
  return RecordingStart{recording_id_, std::move(result_rx)};
}

void TerminalEngine::stop_recording() {
  if (!recording_path_) return;
  recording_path_.reset();
  end_recording();
  redraw();
}

// The sender is taken out of the slot first; an empty slot means there is nothing to end. With "$
// ls" on the cursor's line, Final carries that text. With a blank line, or on the alternate
// screen, Final is still sent but carries no line.
void TerminalEngine::end_recording() {
  auto sender = recorder_->take();
  if (!sender) return;
  auto term = session_.terminal->lock();
  std::optional<std::string> line;
  if (!term->alt_screen_active()) {
    std::string text = cursor_line_text(*term);
    if (!base::is_blank(text)) line = std::move(text);
  }
  sender->send(recorder_message::Final{std::move(line)});
}

void TerminalEngine::finish_recording(std::uint64_t id) {
  // If recording 1 reports its end after recording 2 has begun, the ids differ and recording 2
  // goes on untouched.
  if (!recording_path_ || recording_id_ != id) return;
  recording_path_.reset();
  recorder_->take();
  redraw();
}

void TerminalEngine::set_highlight_rules(std::shared_ptr<const settings::CompiledHighlightRules> rules) {
  highlights_->set(std::move(rules));
}

void TerminalEngine::set_palette(const Palette& palette) {
  palette_->set(palette);
}

void TerminalEngine::set_cursor_style(vt::CursorStyle style) {
  // Stored before vt_config() is called, which reads it; sessions started later get the same
  // style.
  cursor_ = style;
  {
    auto term = session_.terminal->lock();
    term->set_config(vt_config());
    term->mark_dirty();
    term->notify_changes();
  }
  redraw();
}

// --- pump ---

void TerminalEngine::set_wake_hook(std::function<void()> hook) {
  wake_->set_hook(std::move(hook));
}

std::optional<TerminalEngine::Clock::time_point> TerminalEngine::redraw_due() const {
  if (!redraw_owed_ || !last_redraw_) return std::nullopt;
  // A redraw last done at 100 ms is due at 150 ms.
  return *last_redraw_ + kSoftwareFramePeriod;
}

void TerminalEngine::pump(Clock::time_point now) {
  // Rearmed before the queue is drained: an event that arrives during the drain can then call the
  // hook again. Rearming afterwards could leave such an event waiting without a wake.
  wake_->rearm();
  std::vector<PostedEvent> batch;
  batch.reserve(4);
  while (auto e = ui_rx_.try_recv()) batch.push_back(std::move(*e));
  if (batch.empty() && !redraw_owed_) return;
  // Only drawing is held back, never the events. With a software renderer and a last redraw at 100
  // ms, a pump at 130 ms applies its events and owes the redraw; a pump at 150 ms draws even if
  // its batch is empty.
  bool allowed = !software_renderer_ || !last_redraw_ || now - *last_redraw_ >= kSoftwareFramePeriod;
  apply_batch(batch, allowed);
  redraw_owed_ = !allowed;
  if (allowed) last_redraw_ = now;
}

void TerminalEngine::apply_batch(std::vector<PostedEvent>& batch, bool redraw_allowed) {
  for (auto& posted : batch) {
    // Compared anew for each event, so if a callback reconnects halfway through the batch, the old
    // session's remaining events are skipped too.
    if (posted.generation != generation_) continue;
    apply(posted.event);
  }
  if (redraw_allowed) redraw();
}

std::string TerminalEngine::bell_text(const vt::Terminal& term) const {
  auto row_text = [&](int line) { return logical_line_text(term, line, line).text; };
  int line = term.cursor().point.line;
  for (int l = line; l >= 0; --l) {
    std::string t = row_text(l);
    if (!base::is_blank(t)) return t;
  }
  return row_text(0);
}

// Picks the branch by the event's type at compile time; a type without a branch is ignored. The
// generation has been checked by apply_batch(), which also redraws once after the whole batch.
void TerminalEngine::apply(TerminalEvent& event) {
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ui_event::Connected>) {
          lifecycle_ = {LifecycleState::Running, 0, std::nullopt, {}};
          emit_event(e);
        } else if constexpr (std::is_same_v<E, ui_event::Wakeup>) {
          // Only the flag is cleared here; the drawing follows in apply_batch().
          session_.shared->redraw_pending.store(false);
        } else if constexpr (std::is_same_v<E, ui_event::Title>) {
          title_ = title_from_program(e.text);
        } else if constexpr (std::is_same_v<E, ui_event::ResetTitle>) {
          title_.reset();
        } else if constexpr (std::is_same_v<E, ui_event::Exited>) {
          show_reconnect_prompt();
          lifecycle_ = {LifecycleState::Exited, e.code, e.signal, {}};
          latency_.reset();
          shell_location_.reset();
        } else if constexpr (std::is_same_v<E, ui_event::Ended>) {
          show_reconnect_prompt();
          lifecycle_ = {LifecycleState::Failed, 0, std::nullopt, e.text};
          latency_.reset();
          shell_location_.reset();
        } else if constexpr (std::is_same_v<E, ui_event::LegacyAlgorithmsNeeded>) {
          emit_event(e);
        } else if constexpr (std::is_same_v<E, ui_event::Prompt>) {
          emit_event(std::move(e));
        } else if constexpr (std::is_same_v<E, ui_event::OsDetected>) {
          emit_event(e);
        } else if constexpr (std::is_same_v<E, ui_event::Latency>) {
          latency_ = e.result;
        } else if constexpr (std::is_same_v<E, ui_event::ClipboardStore>) {
          // Only the terminal in front may fill the clipboard, and only with a sane amount.
          if (focused_ && e.text.size() <= kMaxClipboardBytes && on_clipboard_store) on_clipboard_store(e.text);
        } else if constexpr (std::is_same_v<E, ui_event::Notification>) {
          std::optional<std::string> title;
          if (e.title) {
            title = clean_single_line(*e.title, 80);
            // A title with nothing left after cleaning counts as no title.
            if (title->empty()) title.reset();
          }
          emit_event(engine_event::Notify{0, std::move(title), clean_single_line(e.body, 240)});
        } else if constexpr (std::is_same_v<E, ui_event::CurrentDirectory>) {
          ShellLocation location{std::move(e.path), std::move(e.host)};
          // A shell may report the same directory repeatedly; only a changed path or host is
          // passed on. The field is set before the event goes out, so a callback that reads
          // shell_location() sees the new place.
          if (shell_location_ != location) {
            shell_location_ = location;
            emit_event(engine_event::DirectoryChanged{std::move(location)});
          }
        } else if constexpr (std::is_same_v<E, ui_event::WorkingDirectory>) {
          emit_event(std::move(e));
        } else if constexpr (std::is_same_v<E, ui_event::Bell>) {
          std::string text;
          {
            // The lock is released before the event goes out, because the callback may call
            // with_terminal(), which takes it again.
            auto term = session_.terminal->lock();
            text = bell_text(*term);
          }
          emit_event(engine_event::Notify{1, std::nullopt, clean_single_line(text, 240)});
        } else if constexpr (std::is_same_v<E, ui_event::HighlightNotify>) {
          emit_event(engine_event::Notify{2, clean_single_line(e.rule_text, 40), clean_single_line(e.line, 240)});
        } else if constexpr (std::is_same_v<E, ui_event::ZmodemChoose>) {
          emit_event(engine_event::ZmodemChoose{e.direction == 1});
        }
      },
      event);
}

}  // namespace korvane::terminal

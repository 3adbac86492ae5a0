#include "terminal/command_run.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/hex.h"
#include "base/os_random.h"
#include "base/unicode.h"
#include "terminal/engine.h"
#include "terminal/shell_command.h"

namespace korvane::terminal {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kIntroducer = "\x1b]6973;";
// Bytes after an introducer that are waited for before it is taken as plain output.
constexpr std::size_t kLongestMark = 16384;

constexpr std::string_view kProbeScript =
    R"sh(printf "\033]6973;P;%s;%s\007" "$1" "$(readlink /proc/$PPID/exe 2>/dev/null)")sh";
constexpr std::string_view kRunScript =
    R"sh(trap : INT; i=$(command -v bash || echo sh); c=$(printf "%s\n%s\n%s\n%s" "$(id -un)" "$(uname -n)" "$PWD" "${i##*/}" | od -An -tx1 2>/dev/null | tr -d " \n"); printf "\033]6973;B;%s;%s\007" "$1" "$c"; exec 4>&1; s=$( { { "$i" -c "$(printf %b "$2")" </dev/null 2>&1 3>&- 4>&-; printf %d $? >&3; } | cat >&4; } 3>&1 ); printf "\033]6973;E;%s;%s\007" "$1" "${s:-130}")sh";

const char* shell_name(std::uint8_t kind) {
  switch (kind) {
    case 0: return "bash";
    case 1: return "dash";
    case 2: return "busybox";
  }
  return "";
}

std::string_view without_deleted(std::string_view path) {
  path = base::trim_unicode_white(path);
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
  return path;
}

std::string_view file_name(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

using base::hex_digit;

run_event::Begin decode_begin(std::string_view hex, std::uint8_t kind) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) continue;
    bytes.push_back(char(hi * 16 + lo));
  }
  std::string text = base::utf8_lossy(bytes);
  run_event::Begin b;
  b.shell = shell_name(kind);
  std::string_view rest = text;
  auto take_line = [&rest]() {
    auto lf = rest.find('\n');
    std::string line(rest.substr(0, lf));
    rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
    return line;
  };
  b.user = take_line();
  b.host = take_line();
  if (auto last = rest.rfind('\n'); last != std::string_view::npos) {
    b.directory = std::string(rest.substr(0, last));
    b.command_shell = std::string(rest.substr(last + 1));
  }
  return b;
}

std::int32_t exit_status(std::string_view payload) {
  std::string text = base::utf8_lossy(payload);
  std::string_view t = base::trim_unicode_white(text);
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return 255;
  return value;
}

// The length of the longest proper start of the introducer that `text` ends with.
std::size_t introducer_start_at_end(std::string_view text) {
  for (std::size_t k = std::min(kIntroducer.size() - 1, text.size()); k > 0; --k)
    if (text.ends_with(kIntroducer.substr(0, k))) return k;
  return 0;
}

}  // namespace

struct CommandRun::Mark {
  enum Kind : std::uint8_t { Output, Probe, Begin, End } kind;
  std::string text;  // Output: bytes; Probe: path; Begin: hex payload
  std::int32_t status = 0;
};

CommandRun::CommandRun(std::string command, std::string marker, base::Sender<RunEvent> events)
    : events_(std::move(events)), marker_(std::move(marker)), command_(std::move(command)) {}

RunState CommandRun::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool CommandRun::active() const {
  return is_active(state());
}

bool RunSlot::running() {
  std::lock_guard lock(mutex);
  return run && run->active();
}

void CommandRun::type(std::string bytes) {
  if (queue_) queue_->send(command::Input{std::move(bytes)});
}

void CommandRun::finish(RunError error) {
  state_ = RunState::Finished;
  // Build the error inside the event itself, so that it moves once, with no temporary in
  // between.
  send(RunEvent(std::in_place_type<run_event::Failed>, std::move(error)));
}

NewRun new_terminal_run(std::string command) {
  auto [tx, rx] = base::make_channel<RunEvent>(base::kUnbounded);
  std::string marker = random_marker();
  return {std::make_shared<CommandRun>(std::move(command), std::move(marker), std::move(tx)), std::move(rx)};
}

std::string random_marker() {
  static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // 62 * 2^26: values from here up would favour the first characters, so they are drawn again.
  constexpr std::uint32_t kFair = 0xF8000000u;
  std::string out;
  while (out.size() < 12) {
    std::uint32_t draws[16] = {};
    // A marker the output could guess would let a program fake its own end: with no
    // randomness at all there is no safe run to start.
    if (!base::fill_os_random(draws, sizeof draws)) {
      std::fputs("korvane: the kernel gives no random bytes for a command's marker\n", stderr);
      std::abort();
    }
    for (const std::uint32_t v : draws)
      if (v < kFair && out.size() < 12) out.push_back(kChars[v >> 26]);
  }
  return out;
}

std::optional<std::uint8_t> shell_kind(std::string_view path) {
  std::string_view name = file_name(without_deleted(path));
  if (name == "bash") return 0;
  if (name == "dash") return 1;
  if (name == "busybox") return 2;
  return std::nullopt;
}

std::string run_probe_line(std::string_view marker) {
  return " sh -c '" + std::string(kProbeScript) + "' sh " + std::string(marker);
}

std::string run_command_line(std::string_view marker, std::string_view command) {
  return " sh -c '" + std::string(kRunScript) + "' sh " + std::string(marker) + " '" + printf_escape(command) + "'";
}

std::string bash_history_guard(std::string_view marker) {
  // The last entry is checked for the marker first: a line the account never recorded
  // (HISTCONTROL=ignorespace) leaves the user's own command last, and that one stays.
  // "[^0-9]" rather than "[!0-9]": an interactive bash would expand the "!".
  const std::string m(marker);
  return " for __k in 1 2; do __k=$(history 1 2>/dev/null); case $__k in *" + m +
         R"sh(*) __k=${__k#"${__k%%[0-9]*}"}; history -d "${__k%%[^0-9]*}" 2>/dev/null;; esac; done; unset __k;)sh";
}

std::string typed_command_line(std::uint8_t kind, std::string_view marker, std::string_view command) {
  std::string line = run_command_line(marker, command);
  return kind == 0 ? bash_history_guard(marker) + line : line;
}

std::size_t command_line_limit(std::uint8_t kind) {
  return kind == 2 ? 1000 : 4000;
}

std::expected<void, RunError> begin_command_run(TerminalEngine& engine, const std::shared_ptr<CommandRun>& run) {
  if (engine.lifecycle().state != LifecycleState::Running) return std::unexpected(run_error::NotConnected{});
  if (!engine.shows_main_screen()) return std::unexpected(run_error::Blocked{RunBlock::FullScreen});
  if (engine.zmodem_busy()) return std::unexpected(run_error::Blocked{RunBlock::Transfer});
  RunSlot& slot = *engine.session_.runs;
  {
    std::lock_guard slot_lock(slot.mutex);
    if (slot.run && slot.run->active()) return std::unexpected(run_error::Blocked{RunBlock::AnotherRun});
    {
      std::lock_guard lock(run->mutex_);
      run->queue_ = engine.session_.commands;
      run->state_ = RunState::Started;
      run->send(run_event::Started{});
    }
    slot.run = run;
    const auto now = Clock::now();
    if (slot.last_output && now < *slot.last_output + kRunInterruptQuiet) {
      std::lock_guard lock(run->mutex_);
      run->interrupt_at_ = *slot.last_output + kRunInterruptQuiet;
    }
  }
  if (!run->interrupt_at_) engine.write_input("\x03");
  return {};
}

// A Ctrl-C held back at the start goes out once its time has come, before the probe.
void type_held_interrupt(CommandRun& run) {
  std::optional<Clock::time_point> at;
  {
    std::lock_guard lock(run.mutex_);
    at = run.interrupt_at_;
  }
  if (!at) return;
  std::this_thread::sleep_until(*at);
  std::lock_guard lock(run.mutex_);
  if (!run.interrupt_at_) return;
  run.interrupt_at_.reset();
  if (run.state_ == RunState::Started) run.type("\x03");
}

bool CommandRun::expire(RunBlock stage) {
  std::lock_guard lock(mutex_);
  if (stage == RunBlock::NotStarted) {
    if (state_ != RunState::CommandSent) return false;
    type("\x03");
    state_ = RunState::Finished;
    return true;
  }
  if (state_ != RunState::Idle && state_ != RunState::Started && state_ != RunState::Probed) return false;
  state_ = RunState::Finished;
  return true;
}

// One probe, one command line: a line typed again could run the command twice, so a
// shell that does not answer in time ends the run instead.
std::expected<std::int32_t, RunError> wait_command_run(const std::shared_ptr<CommandRun>& run,
                                                       base::Receiver<RunEvent>& events, RunTimings timings,
                                                       const RunProgressFn& progress) {
  type_held_interrupt(*run);
  std::this_thread::sleep_for(timings.settle);
  type_run_probe(*run);
  // Until the command begins, each stage has its time; once it runs, its output keeps it going.
  constexpr Clock::time_point kNoDeadline = Clock::time_point::max();
  Clock::time_point deadline = Clock::now() + timings.answer;
  RunBlock stage = RunBlock::NoAnswer;
  for (;;) {
    auto got = events.recv_until(Clock::now() + timings.tick);
    std::expected<void, std::string> ok;
    if (got) {
      if (std::holds_alternative<run_event::CommandSent>(*got)) {
        deadline = Clock::now() + timings.start;
        stage = RunBlock::NotStarted;
      } else if (auto* begin = std::get_if<run_event::Begin>(&*got)) {
        deadline = kNoDeadline;
        ok = progress(*begin);
      } else if (auto* out = std::get_if<run_event::Output>(&*got)) {
        ok = progress(*out);
      } else if (auto* exit = std::get_if<run_event::Exit>(&*got)) {
        return exit->status;
      } else if (auto* failed = std::get_if<run_event::Failed>(&*got)) {
        // Built inside the answer itself, as in finish.
        return std::expected<std::int32_t, RunError>(std::unexpect, std::move(failed->error));
      }
    } else {
      if (got.error() == base::RecvError::Closed) return std::unexpected(run_error::Disconnected{});
      if (Clock::now() >= deadline) {
        if (run->expire(stage)) return std::unexpected(run_error::Blocked{stage});
        deadline = kNoDeadline;
      }
      ok = progress(run_progress::Tick{});
    }
    if (!ok) {
      abandon_command_run(*run);
      return std::unexpected(run_error::Disconnected{});
    }
  }
}

void type_run_probe(CommandRun& run) {
  std::lock_guard lock(run.mutex_);
  if (run.state_ != RunState::Started) return;
  // The held-back Ctrl-C is typed before the probe when no wait has sent it yet.
  if (run.interrupt_at_) run.type("\x03");
  run.interrupt_at_.reset();
  run.type(run_probe_line(run.marker_) + "\r");
  run.state_ = RunState::Probed;
}

void abandon_command_run(CommandRun& run) {
  std::lock_guard lock(run.mutex_);
  switch (run.state_) {
    case RunState::Idle:
    case RunState::Started:
    case RunState::Probed: run.state_ = RunState::Finished; break;
    case RunState::CommandSent:
    case RunState::Executing:
      run.type("\x03");
      run.state_ = RunState::Finished;
      break;
    case RunState::Completed:
    case RunState::Finished: break;
  }
}

void end_command_run_session(CommandRun& run) {
  std::lock_guard lock(run.mutex_);
  if (run.state_ == RunState::Started || run.state_ == RunState::Probed)
    run.finish(run_error::NotConnected{});
  else if (run.state_ == RunState::CommandSent || run.state_ == RunState::Executing)
    run.finish(run_error::Disconnected{});
}

// Captured output with its line ends turned into line feeds; a CR is held until the byte
// after it shows whether it ends a line.
void CommandRun::collect(std::string_view bytes, std::string& out) {
  if (!capturing_) return;
  for (char c : bytes) {
    if (pending_cr_) {
      pending_cr_ = false;
      if (c == '\n') {
        out.push_back('\n');
        continue;
      }
      out.push_back('\r');
    }
    if (c == '\r')
      pending_cr_ = true;
    else
      out.push_back(c);
  }
}

void CommandRun::apply(Mark& mark) {
  switch (mark.kind) {
    case Mark::Probe: {
      if (state_ != RunState::Probed) return;
      auto kind = shell_kind(mark.text);
      if (!kind) {
        state_ = RunState::Finished;
        send(run_event::Failed{run_error::UnsupportedShell{std::string(file_name(without_deleted(mark.text)))}});
        return;
      }
      std::string line = typed_command_line(*kind, marker_, command_);
      const std::size_t limit = command_line_limit(*kind);
      if (line.size() >= limit) {
        state_ = RunState::Finished;
        send(run_event::Failed{run_error::TooLong{limit}});
        return;
      }
      type(std::move(line) + "\r");
      shell_kind_ = *kind;
      state_ = RunState::CommandSent;
      send(run_event::CommandSent{});
      return;
    }
    case Mark::Begin:
      if (state_ != RunState::CommandSent) return;
      state_ = RunState::Executing;
      send(decode_begin(mark.text, shell_kind_));
      return;
    case Mark::Output:
      if (state_ == RunState::Executing) send(run_event::Output{std::move(mark.text)});
      return;
    case Mark::End:
      if (state_ != RunState::Executing) return;
      state_ = RunState::Completed;
      send(run_event::Exit{mark.status});
      return;
  }
}

bool feed_command_run(CommandRun& run, std::string_view chunk) {
  std::lock_guard lock(run.mutex_);
  if (!CommandRun::is_active(run.state_)) return false;
  std::string input = std::move(run.pending_);
  run.pending_.clear();
  input.append(chunk);
  const std::string_view in = input;

  std::vector<CommandRun::Mark> marks;
  std::string collected;
  auto flush = [&] {
    if (!collected.empty()) marks.push_back({CommandRun::Mark::Output, std::exchange(collected, {}), 0});
  };
  std::size_t pos = 0;
  while (pos < in.size()) {
    const std::size_t at = in.find(kIntroducer, pos);
    if (at == std::string_view::npos) {
      const std::size_t hold = introducer_start_at_end(in.substr(pos));
      run.collect(in.substr(pos, in.size() - pos - hold), collected);
      run.pending_ = std::string(in.substr(in.size() - hold));
      break;
    }
    run.collect(in.substr(pos, at - pos), collected);
    const std::size_t body = at + kIntroducer.size();
    std::size_t end = std::string_view::npos, end_len = 0;
    for (std::size_t i = body; i < in.size(); ++i) {
      if (in[i] == '\x07') {
        end = i, end_len = 1;
        break;
      }
      if (in[i] == '\x1b' && i + 1 < in.size() && in[i + 1] == '\\') {
        end = i, end_len = 2;
        break;
      }
    }
    if (end == std::string_view::npos) {
      if (in.size() - body > kLongestMark) {
        run.collect(kIntroducer, collected);
        pos = body;
        continue;
      }
      run.pending_ = std::string(in.substr(at));
      break;
    }
    std::string_view content = in.substr(body, end - body);
    pos = end + end_len;
    auto semi = content.find(';');
    std::string_view kind = content.substr(0, semi);
    std::string_view rest = semi == std::string_view::npos ? std::string_view{} : content.substr(semi + 1);
    auto semi2 = rest.find(';');
    std::string_view marker = rest.substr(0, semi2);
    std::string_view payload = semi2 == std::string_view::npos ? std::string_view{} : rest.substr(semi2 + 1);
    if (semi == std::string_view::npos || kind.size() != 1 || marker != run.marker_) continue;
    if (kind[0] == 'P') {
      flush();
      marks.push_back({CommandRun::Mark::Probe, std::string(payload), 0});
    } else if (kind[0] == 'B') {
      flush();
      run.capturing_ = true;
      marks.push_back({CommandRun::Mark::Begin, std::string(payload), 0});
    } else if (kind[0] == 'E') {
      if (run.capturing_ && run.pending_cr_) collected.push_back('\r');
      run.pending_cr_ = false;
      run.capturing_ = false;
      flush();
      marks.push_back({CommandRun::Mark::End, {}, exit_status(payload)});
    }
  }
  flush();
  for (auto& mark : marks) run.apply(mark);
  return CommandRun::is_active(run.state_);
}

}  // namespace korvane::terminal

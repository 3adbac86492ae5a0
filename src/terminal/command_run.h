#pragma once

// A command typed into the user's own shell session, for requesters that must run inside
// it (the assistant in terminal mode, the companion's terminal runs). The run interrupts
// the foreground program, asks the shell which program it is, types a wrapper line and
// reads the command's output and exit status from private marks that the wrapper prints:
//
//   ESC ] 6973 ; <P|B|E> ; <marker> ; <payload> BEL      (or ESC \ as terminator)
//
//   auto [run, events] = new_terminal_run("df -h");
//   if (auto ok = begin_command_run(engine, run); !ok) ...;          // UI thread
//   auto status = wait_command_run(run, events, {}, progress);        // requester's thread
//
// The parser thread hands every output chunk to feed_command_run while the run sits in
// the engine's slot and empties the slot when it answers false. One run is active per
// terminal; while it is, the output is not searched for ZMODEM transfers.
//
// Locks: the terminal's, then (after releasing it) the slot's; a run's own lock only
// under the slot's, never the other way round.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/channel.h"
#include "terminal/transport.h"

namespace korvane::terminal {

class TerminalEngine;

enum class RunState : std::uint8_t { Idle, Started, Probed, CommandSent, Executing, Completed, Finished };

enum class RunBlock : std::uint8_t { FullScreen, AnotherRun, NoAnswer, NotStarted, Transfer };

namespace run_error {
struct NotConnected {
  bool operator==(const NotConnected&) const = default;
};
// Empty: the shell could not be told.
struct UnsupportedShell {
  std::string shell;
  bool operator==(const UnsupportedShell&) const = default;
};
struct TooLong {
  std::uint64_t limit = 0;
  bool operator==(const TooLong&) const = default;
};
struct Blocked {
  RunBlock block = RunBlock::FullScreen;
  bool operator==(const Blocked&) const = default;
};
struct Disconnected {
  bool operator==(const Disconnected&) const = default;
};
}  // namespace run_error

using RunError = std::variant<run_error::NotConnected, run_error::UnsupportedShell, run_error::TooLong,
                              run_error::Blocked, run_error::Disconnected>;

namespace run_event {
struct Started {};
struct CommandSent {};
struct Begin {
  std::string user;
  std::string host;
  std::string directory;
  std::string shell;          // the terminal's: "bash", "dash" or "busybox"
  std::string command_shell;  // what runs the command: "bash" or "sh"
  bool operator==(const Begin&) const = default;
};
// Line ends already turned into line feeds.
struct Output {
  std::string bytes;
};
struct Exit {
  std::int32_t status = 0;
};
struct Failed {
  RunError error;
};
}  // namespace run_event

using RunEvent = std::variant<run_event::Started, run_event::CommandSent, run_event::Begin, run_event::Output,
                              run_event::Exit, run_event::Failed>;

struct RunTimings {
  std::chrono::nanoseconds settle = std::chrono::milliseconds(500);  // Ctrl-C to probe
  std::chrono::nanoseconds answer = std::chrono::seconds(5);         // probe to command line
  std::chrono::nanoseconds start = std::chrono::seconds(15);         // command line to begin mark
  std::chrono::nanoseconds tick = std::chrono::seconds(1);           // longest wait between progress calls
};

namespace run_progress {
struct Tick {};
}  // namespace run_progress
using RunProgress = std::variant<run_event::Output, run_progress::Tick, run_event::Begin>;
// An error stops the wait; the run is abandoned.
using RunProgressFn = std::function<std::expected<void, std::string>(const RunProgress&)>;

class CommandRun {
 public:
  CommandRun(std::string command, std::string marker, base::Sender<RunEvent> events);

  RunState state() const;
  bool active() const;

 private:
  friend struct CommandRunWatch;  // the tests' look at the marker its lines carry (testing/)
  friend std::expected<void, RunError> begin_command_run(TerminalEngine&, const std::shared_ptr<CommandRun>&);
  friend std::expected<std::int32_t, RunError> wait_command_run(const std::shared_ptr<CommandRun>&,
                                                                base::Receiver<RunEvent>&, RunTimings,
                                                                const RunProgressFn&);
  friend void type_run_probe(CommandRun&);
  friend void type_held_interrupt(CommandRun&);
  friend bool feed_command_run(CommandRun&, std::string_view);
  friend void abandon_command_run(CommandRun&);
  friend void end_command_run_session(CommandRun&);

  struct Mark;
  static bool is_active(RunState s) { return s >= RunState::Started && s <= RunState::Executing; }
  void send(RunEvent e) { events_.send(std::move(e)); }
  void type(std::string bytes);
  void collect(std::string_view bytes, std::string& out);
  void apply(Mark& mark);
  void finish(RunError error);
  bool expire(RunBlock stage);

  mutable std::mutex mutex_;
  base::Sender<RunEvent> events_;
  std::optional<CommandSender> queue_;
  const std::string marker_;
  const std::string command_;
  std::string pending_;
  bool capturing_ = false;
  bool pending_cr_ = false;
  std::uint8_t shell_kind_ = 255;
  // The first Ctrl-C, held back until the terminal has been quiet for a while.
  std::optional<std::chrono::steady_clock::time_point> interrupt_at_;
  RunState state_ = RunState::Idle;
};

// How long the terminal stays quiet before a run's first Ctrl-C: bash can end, as on
// an end of file, when SIGINT lands in the moments while it starts a program the user
// just typed (it printed its last output right before).
inline constexpr std::chrono::milliseconds kRunInterruptQuiet{200};

// The engine's hold on the run of its session.
struct RunSlot {
  std::mutex mutex;
  std::shared_ptr<CommandRun> run;
  std::optional<std::chrono::steady_clock::time_point> last_output;  // the parser's
  bool running();                                                    // a run is there and active
};

struct NewRun {
  std::shared_ptr<CommandRun> run;
  base::Receiver<RunEvent> events;
};
NewRun new_terminal_run(std::string command);

// 12 characters drawn uniformly from A-Z, a-z and 0-9.
std::string random_marker();

// UI thread. Installs the run and types Ctrl-C, or holds it back while the terminal has
// not been quiet for kRunInterruptQuiet (the wait types it).
std::expected<void, RunError> begin_command_run(TerminalEngine& engine, const std::shared_ptr<CommandRun>& run);

// The requester's thread; blocks until the run exits or fails.
std::expected<std::int32_t, RunError> wait_command_run(const std::shared_ptr<CommandRun>& run,
                                                       base::Receiver<RunEvent>& events, RunTimings timings,
                                                       const RunProgressFn& progress);

// The first step of the wait after the settle delay: the probe line, typed only while the
// run is Started.
void type_run_probe(CommandRun& run);
// Waits until the first Ctrl-C that begin held back is due and types it.
void type_held_interrupt(CommandRun& run);

// Parser thread: one chunk of output. False once the run is over.
bool feed_command_run(CommandRun& run, std::string_view chunk);

// Any thread: the requester gave up. A command that was typed gets Ctrl-C.
void abandon_command_run(CommandRun& run);

// Parser thread: the session ended with the run in the slot.
void end_command_run_session(CommandRun& run);

// 0 bash, 1 dash, 2 busybox, from the path of the shell's executable.
std::optional<std::uint8_t> shell_kind(std::string_view path);

// The typed lines, without their carriage return.
std::string run_probe_line(std::string_view marker);
std::string run_command_line(std::string_view marker, std::string_view command);
// What bash runs first on the command line: it takes the entries naming the marker (this
// line and the probe's) out of its history, so that neither reaches the history file.
std::string bash_history_guard(std::string_view marker);
// The line typed for the shell kind: the command line, after the guard for bash; dash has
// no history to keep and busybox's ash no way to take an entry out.
std::string typed_command_line(std::uint8_t kind, std::string_view marker, std::string_view command);
// Bytes a command line must stay below for the shell kind.
std::size_t command_line_limit(std::uint8_t kind);

}  // namespace korvane::terminal

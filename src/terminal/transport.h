#pragma once

// The seam between a terminal and the connection behind it. SSH, telnet, serial lines
// and local shells each plug in here; the engine never knows which one it talks to.
//
// A connection kind provides two objects:
//
//   class MyFactory : public TransportFactory {          // one per tab, kept for its life
//     std::unique_ptr<TransportRun> make_transport() override;   // a fresh run per start
//     const std::vector<std::string>& login_commands() const override;  // typed after Connected
//   };
//   class MyRun : public TransportRun {                  // one per start, used once
//     std::expected<void, TransportError> run(TerminalSize, CommandReceiver, EventSender) override;
//   };
//
// run() is called exactly once, on the terminal's "korvane-terminal-transport" thread, and
// blocks until the session is over. It owns the connection for that time:
//
//   1. open the connection; an error before the session starts is returned as
//      TransportError (its text is already translated) and the engine shows it;
//   2. send event::Connected once the session takes input, then event::Output for every
//      chunk that arrives;
//   3. act on commands (Input, RawInput, Resize, ... Close) as they come; a command this
//      kind has no use for is dropped, and a reply end it carries is dropped with it, which
//      tells the requester "not connected";
//   4. end: by itself with Exited, Lost or Error; by Close without any event; or with an
//      error value. Returning drops the event sender; helper threads (a reader) hold
//      copies, and the parser sees the channel closed once the last copy is gone.
//
// Both directions are base::Channel (base/channel.h). Commands are unbounded: the UI thread
// never waits on a transport. Events are bounded by the bytes of output in flight
// (kMaxOutputInFlight): a transport that reads faster than the parser applies waits in
// send() (threads) or co_await async_send() (Asio runtimes) and so stops reading its
// connection; that is how a program that prints without end keeps memory bounded. A send
// that fails means the terminal is gone: stop reading and return.
//
// Sizes: TerminalSize is cells and cell pixels; each kind narrows it to its wire
// (clamp_dimension, pixel_size). run() is given the size the terminal had when it started;
// the view may lay itself out meanwhile, so a run asks for its terminal (a PTY request, a
// pty opened) at the size the latest-size slot holds at that moment, and then acts only
// on the Resize commands that differ from it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "terminal/connection_question.h"
#include "terminal/slot.h"

namespace korvane::terminal {

struct TerminalSize {
  std::uint64_t columns = 80;
  std::uint64_t rows = 24;
  std::uint16_t cell_width = 8;
  std::uint16_t cell_height = 16;
  bool operator==(const TerminalSize&) const = default;
};

// Columns or rows as a 16-bit wire field takes them.
std::uint16_t clamp_dimension(std::uint64_t cells);
// cells x cell pixels, saturating at 65535.
std::uint16_t pixel_size(std::uint16_t cells, std::uint16_t cell_pixels);

// An SFTP session on a terminal's connection; the SSH side derives its session from it.
class SftpSession {
 public:
  virtual ~SftpSession() = default;
};

// One stream of a command as kept: its first and last bytes (see command::BackgroundExec)
// and how many it had in all, so that a reader can say how many were not kept.
struct StreamCapture {
  std::string head;
  std::string tail;
  std::uint64_t total = 0;
  bool operator==(const StreamCapture&) const = default;
};

// What a command run beside the shell ended with. No exit code when the command reported
// none (it ended by a signal, or its channel closed without a status).
struct CommandResult {
  StreamCapture output;
  StreamCapture error_output;  // standard error, kept as standard output is
  std::optional<std::uint32_t> exit_code;
  std::optional<std::string> signal;
  // The command ran past its time limit: it was sent TERM and this is what it had printed.
  bool timed_out = false;
  // Its requester stopped it (see command::BackgroundExec::stop).
  bool stopped = false;
  // Stopped, but it had not ended when this answer went and its processes could not be
  // ended: it may still be running.
  bool may_run_on = false;
};

// A command's standard output; cut when it passed the transport's cap and was shortened.
struct ExecOutput {
  std::string bytes;
  bool cut = false;
};

// A failure told twice: in English for a reader that takes no UI language (the assistant's
// model), and in the UI language for the user.
struct FailureTexts {
  std::string english;
  std::string shown;
};

// Reply values: the result, or an error text already translated.
using ExecReply = std::expected<ExecOutput, std::string>;
using SftpReply = std::expected<std::shared_ptr<SftpSession>, std::string>;
using BackgroundExecReply = std::expected<CommandResult, FailureTexts>;

// Each reply channel carries at most one value; a transport that drops the command
// closes it unanswered.
template <class T>
using ReplySender = base::Sender<T>;
template <class T>
using ReplyReceiver = base::Receiver<T>;
template <class T>
std::pair<ReplySender<T>, ReplyReceiver<T>> make_reply() {
  return base::make_channel<T>(1);
}

namespace command {
struct Input {
  std::string bytes;
};
// Protocol bytes (a ZMODEM transfer): no login watcher, no line editing.
struct RawInput {
  std::string bytes;
};
struct Resize {
  TerminalSize size;
};
// The answer to the question of event::Prompt with the same id.
struct PromptAnswer {
  std::uint64_t id = 0;
  QuestionAnswer answer;
};
struct Exec {
  std::string command;
  ReplySender<ExecReply> reply;
};
struct OpenSftp {
  ReplySender<SftpReply> reply;
};
struct BackgroundExec {
  std::string command;
  ReplySender<BackgroundExecReply> reply;
  // What is kept of each stream however much the command prints: its first and its
  // last bytes.
  std::size_t head_limit = 8192;
  std::size_t tail_limit = 8192;
  // When the run is out of time, counted from when it was asked for: a turn waited in the
  // queue counts too. None: as long as it takes.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Stops the run when its senders are gone or one sends; the reply then says what the
  // stop did. None: only the requester's leaving stops it, and nothing answers.
  base::Receiver<std::monostate> stop;
};
struct Break {};
struct Close {};
}  // namespace command

using TransportCommand =
    std::variant<command::Input, command::RawInput, command::Resize, command::PromptAnswer, command::Exec,
                 command::OpenSftp, command::BackgroundExec, command::Break, command::Close>;

// A round-trip measurement; no value: it timed out.
struct LatencyResult {
  std::optional<std::chrono::nanoseconds> round_trip;
  bool operator==(const LatencyResult&) const = default;
};

namespace event {
struct Connected {};
struct Output {
  std::string bytes;
};
// A question the connection waits on; command::PromptAnswer with its id answers it.
struct Prompt {
  std::uint64_t id = 0;
  ConnectionQuestion prompt;
};
struct OsDetected {
  std::uint8_t kind = 0;
};
struct Latency {
  LatencyResult result;
};
struct WorkingDirectory {
  std::string path;
};
// A saved terminal's kept output, shown before anything else.
struct Restore {
  std::string bytes;
};
struct Exited {
  std::uint32_t code = 0;
  std::optional<std::string> signal;
};
struct Lost {
  std::string reason;
};
struct Error {
  std::string text;  // translated
};
struct LegacyAlgorithmsNeeded {};
// The user cancelled the connection at one of its login questions: an end, no failure.
struct Cancelled {};
}  // namespace event

using TransportEvent = std::variant<event::Connected, event::Output, event::Prompt, event::OsDetected, event::Latency,
                                    event::WorkingDirectory, event::Restore, event::Exited, event::Lost, event::Error,
                                    event::LegacyAlgorithmsNeeded, event::Cancelled>;

using CommandSender = base::Sender<TransportCommand>;
using CommandReceiver = base::Receiver<TransportCommand>;
using EventSender = base::Sender<TransportEvent>;
using EventReceiver = base::Receiver<TransportEvent>;

// Output bytes queued for one terminal's parser at most.
inline constexpr std::size_t kMaxOutputInFlight = std::size_t(8) << 20;
// Chunks a reader hands over at most; serial and local shells read this much at a time.
inline constexpr std::size_t kReadChunk = 8192;

std::pair<CommandSender, CommandReceiver> make_command_queue();
// Weighed by output bytes (other events weigh one byte) and bounded by kMaxOutputInFlight.
std::pair<EventSender, EventReceiver> make_event_channel();

struct TransportError {
  std::string text;  // shown to the user as it stands
};

class DirectInput;
class InlineOutput;

class TransportRun {
 public:
  virtual ~TransportRun() = default;
  virtual std::expected<void, TransportError> run(TerminalSize size, CommandReceiver commands, EventSender events) = 0;
  // A run that writes into a local pty lets the UI write typed input there itself; asked
  // before run() starts. None: all input goes through the commands.
  virtual std::shared_ptr<DirectInput> direct_input() { return nullptr; }
  // Given before run() starts. A run whose reader thread hands output over may apply a small
  // chunk there (InlineOutput::apply) instead of sending it; one that does not ignores it.
  virtual void set_inline_output(std::shared_ptr<InlineOutput>) {}
  // Given before run() starts: the terminal's size as the UI has it now (see Sizes above).
  // A run that reads no size but run()'s ignores it.
  virtual void set_latest_size(std::shared_ptr<const Slot<TerminalSize>>) {}
};

class TransportFactory {
 public:
  virtual ~TransportFactory() = default;
  virtual std::unique_ptr<TransportRun> make_transport() = 0;
  virtual const std::vector<std::string>& login_commands() const = 0;
};

// The command sender that other parts borrow (the assistant's background commands,
// opening SFTP from a terminal): filled at each start, emptied by disconnect and close,
// so that a requester finds at once that there is no connection.
class CommandHandle {
 public:
  void set(CommandSender sender);
  void clear();
  // False when the handle is empty or the transport has ended; the command is dropped,
  // and with it any reply end it carries.
  bool send(TransportCommand command);

 private:
  friend struct CommandHandleWatch;  // the tests' look whether a transport takes commands (testing/)
  mutable std::mutex mutex_;
  std::optional<CommandSender> sender_;
};

}  // namespace korvane::terminal

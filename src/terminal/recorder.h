#pragma once

// Recording of what a terminal shows into a plain-text transcript: every line the
// terminal completes, each followed by CR LF, and at the stop the line that holds the
// cursor. The file is written by a thread of its own ("korvane-terminal-recording"), so a
// slow disk never holds up the terminal: the output path only copies line texts into an
// unbounded channel.
//
//   output path --Lines--> recorder thread --> file (8 KiB buffer, flushed per message)
//   stop        --Final--> (then the channel closes; the outcome goes on the result channel)

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/unique_fd.h"

namespace korvane::terminal {

namespace recorder_message {
struct Lines {
  std::vector<std::string> lines;
};
// The cursor's line at the stop, when it was not blank; always the last message.
struct Final {
  std::optional<std::string> line;
};
}  // namespace recorder_message

using RecorderMessage = std::variant<recorder_message::Lines, recorder_message::Final>;
using RecorderSender = base::Sender<RecorderMessage>;

// None: the file is complete. Otherwise the write error that ended the recording.
using RecordingOutcome = std::optional<std::string>;
using RecordingResult = base::Receiver<RecordingOutcome>;

// The sender of the running recording, shared by the engine and the output path.
class RecorderSlot {
 public:
  void set(RecorderSender sender);
  std::optional<RecorderSender> take();
  std::optional<RecorderSender> copy() const;

 private:
  mutable std::mutex mutex_;
  std::optional<RecorderSender> sender_;
};

inline constexpr std::size_t kRecorderBuffer = 8192;

// The name a new recording is offered under: "Korvane-" + local "%Y%m%d-%H%M%S" + ".log".
std::string recording_file_name(std::chrono::system_clock::time_point now);

// The chosen file, created or emptied, open for writing and readable by the user only
// (a transcript holds whatever the session showed); the error as the user reads it.
std::expected<base::UniqueFd, std::string> create_recording_file(const std::filesystem::path& path);

// The thread's body: owns the file until the channel ends, a Final arrives or a write
// fails, then sends the outcome.
void run_recorder(base::UniqueFd file, base::Receiver<RecorderMessage> messages, base::Sender<RecordingOutcome> result);

}  // namespace korvane::terminal

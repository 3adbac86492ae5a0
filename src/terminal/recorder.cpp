/*
 * Moves completed terminal lines from a message channel into a transcript file and reports one
 * outcome at the end. run_recorder takes messages until a Final comes, every sender is gone or a
 * write fails, while BufferedFile gathers the bytes and remembers the error. The slot holds the
 * channel's sender behind a mutex, so that one thread can copy it while another sets or takes it.
 * A copy that is still alive keeps the channel from ending on its own.
 */
#include "terminal/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "base/thread_name.h"
#include "terminal/translate.h"

namespace korvane::terminal {
namespace {

// Writes through a fixed buffer; the first error sticks.
class BufferedFile {
 public:
  explicit BufferedFile(int fd) : fd_(fd) { buffer_.reserve(kRecorderBuffer); }

  bool write_line(std::string_view text) { return write(text) && write("\r\n"); }
  // A write may accept fewer bytes than asked, so the loop goes on from `done`. A result of zero
  // sets no errno and is reported as EIO. A failure empties the buffer, so the next flush has
  // nothing to write and returns true: callers must look at error() too.
  bool flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = os_error_text(n < 0 ? errno : EIO);
        buffer_.clear();
        return false;
      }
      done += std::size_t(n);
    }
    buffer_.clear();
    return true;
  }
  const std::optional<std::string>& error() const { return error_; }

 private:
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      // A full buffer goes out only when more bytes follow: with 8190 held, 5 new bytes go in as
      // 2, a flush, then 3.
      if (buffer_.size() == kRecorderBuffer && !flush()) return false;
      std::size_t room = kRecorderBuffer - buffer_.size();
      std::size_t n = std::min(room, bytes.size());
      buffer_.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
    return true;
  }

  int fd_;
  std::string buffer_;
  std::optional<std::string> error_;
};

}  // namespace

std::string recording_file_name(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return "Korvane-" + std::string(stamp) + ".log";
}

std::expected<base::UniqueFd, std::string> create_recording_file(const std::filesystem::path& path) {
  base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));
  return fd;
}

void RecorderSlot::set(RecorderSender sender) {
  std::lock_guard lock(mutex_);
  sender_ = std::move(sender);
}

std::optional<RecorderSender> RecorderSlot::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(sender_, std::nullopt);
}

std::optional<RecorderSender> RecorderSlot::copy() const {
  std::lock_guard lock(mutex_);
  return sender_;
}

void run_recorder(base::UniqueFd file, base::Receiver<RecorderMessage> messages,
                  base::Sender<RecordingOutcome> result) {
  base::set_thread_name("terminal-recording");
  BufferedFile out(file.get());
  bool failed = false;
  while (!failed) {
    auto message = messages.recv();
    if (!message) break;  // every sender gone
    if (auto* lines = std::get_if<recorder_message::Lines>(&*message)) {
      for (const auto& line : lines->lines)
        if (!out.write_line(line)) break;
      failed = !out.flush() || out.error();
      continue;
    }
    auto& final_line = std::get<recorder_message::Final>(*message).line;
    if (final_line) out.write_line(*final_line);
    break;
  }
  if (!failed) out.flush();
  messages.close();
  // The file is closed before the outcome goes out, so whoever receives it finds the transcript
  // finished.
  file.reset();
  result.send(out.error());
}

}  // namespace korvane::terminal

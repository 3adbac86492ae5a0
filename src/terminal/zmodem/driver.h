#pragma once

// The ZMODEM driver of one terminal session, run on its parser thread: it watches the
// output for the opening header of a transfer, holds the other end's bytes while the
// user picks a folder or files, runs the download or upload over the connection and,
// after a failed download, swallows what the other end still sends until it is quiet.
//
// Every call returns an Output for the caller to carry out at once (apply_zmodem_output):
// display bytes for the terminal, lines, bytes to send and a chooser request.
//
//   Idle --header--> AwaitingChoice --Chosen--> Active --end--> Idle
//                                                  \--failed download--> Draining --quiet--> Idle
//
// While not Idle the terminal shows nothing of the output and withholds typed input.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "terminal/zmodem/events.h"

namespace korvane::terminal::zmodem {

using Clock = std::chrono::steady_clock;

// The opening of every hex header whose frame type starts with "0".
inline constexpr std::string_view kOpeningPattern =
    "**\x18"
    "B0";

// What a drained buffer can show: the readable text after the last subpacket.
std::string salvage_text(std::string_view buffer);

class Driver {
 public:
  static constexpr std::size_t kMaxHeld = 65536;
  static constexpr auto kPreparedFor = std::chrono::seconds(10);
  static constexpr auto kTimeout = std::chrono::seconds(5);
  static constexpr std::uint32_t kMaxTimeouts = 5;
  static constexpr std::uint32_t kMaxErrors = 10;
  static constexpr auto kQuiet = std::chrono::milliseconds(500);
  static constexpr auto kMaxDrain = std::chrono::seconds(600);

  Driver();
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Every chunk of output; `detect` false shows Idle output unsearched.
  Output feed(std::string_view bytes, Clock::time_point now, bool detect = true);
  Output control(ZmodemControl message, Clock::time_point now);
  Output tick(Clock::time_point now);
  Output connection_ended();

  // When tick() is due next; none while nothing waits for time.
  std::optional<Clock::time_point> deadline() const;
  bool idle() const;

  struct Session;

 private:
  struct Idle {};
  struct Awaiting {
    std::string held;
    Direction direction = Direction::Download;
  };
  struct Active {
    std::unique_ptr<Session> session;
  };
  struct Draining {
    std::string buffer;
    Clock::time_point quiet;
    Clock::time_point start;
  };

  void process(Output& out, std::string input, Clock::time_point now, bool detect);
  bool detect_header(Output& out, std::string& input, Clock::time_point now);
  void run_session(Output& out, std::string_view input, Clock::time_point now);
  void start_upload(Output& out, std::vector<std::filesystem::path> files, Clock::time_point now);
  void cancel_waiting(Output& out);

  std::variant<Idle, Awaiting, Active, Draining> state_;
  std::size_t matched_ = 0;
  std::string held_;
  std::optional<std::pair<std::vector<std::filesystem::path>, Clock::time_point>> prepared_;
  std::size_t drop_tail_ = 0;
  std::size_t drop_o_ = 0;
};

}  // namespace korvane::terminal::zmodem

#pragma once

// The parser thread of one session ("korvane-terminal-parser"): the only reader of the
// transport's events (a transport's reader thread may apply small chunks of output in its
// stead while it waits idle, see InlineOutput). It feeds output into the VT state under the
// terminal lock, writes the replies the program asked for back to it, types login commands
// at a measured pace, writes the end-of-session notices and tells the UI what changed. It
// ends when the process exited or every sender of its event channel is gone.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/compiled_highlight_rules.h"
#include "terminal/command_run.h"
#include "terminal/inline_output.h"
#include "terminal/recorder.h"
#include "terminal/shared_terminal.h"
#include "terminal/shell_osc.h"
#include "terminal/slot.h"
#include "terminal/transport.h"
#include "terminal/zmodem/driver.h"
#include "vt/processor.h"
#include "vt/raw_parser.h"

namespace korvane::terminal {

using HighlightSlot = Slot<std::shared_ptr<const settings::CompiledHighlightRules>>;
using Clock = std::chrono::steady_clock;

// The output path's own state, kept across chunks of one session.
class OutputFeed {
 public:
  static constexpr std::size_t kNotifyMemory = 64;
  static constexpr std::chrono::seconds kNotifyAgain{300};

  OutputFeed();
  OutputFeed(OutputFeed&&) = delete;

  // The scanner beside the terminal's own parser: shell reports (OSC) into the fields
  // below, and the mouse-mode reset: bytes up to and including the first control sequence that
  // switches a mouse tracking mode off; `reset` tells whether it stopped on one.
  std::size_t scan_mouse(const std::uint8_t* data, std::size_t len, bool& reset);

  struct Remembered {
    std::string line;
    std::size_t rule = 0;
    Clock::time_point at;
  };
  std::shared_ptr<const settings::CompiledHighlightRules> rules;
  std::deque<Remembered> notified;
  // What the scanner found in the current chunk.
  std::vector<ShellNotification> notifications;
  std::optional<DirectoryReport> directory;

 private:
  vt::RawParser mouse_;
  bool mouse_reset_ = false;
};

// The parser thread's end of a session's ZMODEM machinery.
struct ZmodemLink {
  base::Receiver<zmodem::ZmodemControl> inbox;  // from the engine
  std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<zmodem::Driver> driver = std::make_unique<zmodem::Driver>();
};

struct ParserContext {
  CommandSender commands;
  UiPoster poster;
  std::shared_ptr<SharedTerminal> terminal;
  std::shared_ptr<Slot<Palette>> palette;
  std::shared_ptr<HighlightSlot> highlights;
  EventReceiver events;
  vt::Processor processor;
  std::deque<std::string> login_queue;
  std::optional<Clock::time_point> last_sent;
  std::optional<Clock::time_point> last_output;
  std::unique_ptr<OutputFeed> feed = std::make_unique<OutputFeed>();
  base::Sender<char> alive;  // dropped when the thread ends
  ZmodemLink zmodem;
  std::shared_ptr<RunSlot> runs = std::make_shared<RunSlot>();                // the engine's slot of this session
  std::shared_ptr<RecorderSlot> recorder = std::make_shared<RecorderSlot>();  // the engine's
  // The transport's reader may apply small chunks itself through it (see inline_output.h).
  std::shared_ptr<InlineOutput> inline_output = std::make_shared<InlineOutput>();
};

void run_terminal_parser(ParserContext context);

// With the terminal locked: every pending reply, in order, as one Input.
void flush_terminal_replies(ParserContext& context, vt::Terminal& term);

// One chunk of program output through the VT state: mouse-mode reset, line capture for
// notifying rules, replies, then the rule notifications.
void feed_terminal_output(ParserContext& context, std::string_view bytes);

// Carries out one step of the ZMODEM driver: display bytes through the output path, its
// lines into the terminal, its bytes to the transport, a chooser request to the UI.
void apply_zmodem_output(ParserContext& context, zmodem::Output output);

// When the next login command is due; none while nothing is queued or before Connected.
std::optional<Clock::time_point> login_deadline(const ParserContext& context);

}  // namespace korvane::terminal

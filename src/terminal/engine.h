#pragma once

// The terminal of one tab without its drawing: the VT state with its scrollback, the
// parser and transport threads of the running session, the queues between them and the
// state the view reads. It lives on the UI thread; the threads reach it only through its
// queues and the terminal's fair lock. No Qt: the session's threads call the wake hook when
// events wait, and the view's pump then calls pump() on the UI thread.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "settings/compiled_highlight_rules.h"
#include "terminal/command_run.h"
#include "terminal/find.h"
#include "terminal/input.h"
#include "terminal/parser_thread.h"
#include "terminal/recorder.h"
#include "terminal/shared_terminal.h"
#include "terminal/terminal_event.h"
#include "terminal/transport.h"
#include "terminal/visible_rows.h"
#include "vt/search.h"
#include "vt/selection.h"
#include "vt/terminal.h"

namespace korvane::terminal {

enum class LifecycleState : std::uint8_t { Starting, Running, Exited, Failed, Closing };

struct Lifecycle {
  LifecycleState state = LifecycleState::Starting;
  std::uint32_t exit_code = 0;
  std::optional<std::string> signal;
  std::string reason;  // Failed
  bool operator==(const Lifecycle&) const = default;
};

// "Starting", "Exited (exit code 2)" ... in the interface language.
std::string lifecycle_label(const Lifecycle& lifecycle);

struct ShellLocation {
  std::string path;
  std::optional<std::string> host;
  bool operator==(const ShellLocation&) const = default;
};

// What the engine tells the view and the workspace.
namespace engine_event {
using Connected = event::Connected;
using Prompt = event::Prompt;
using OsDetected = event::OsDetected;
using LegacyAlgorithmsNeeded = event::LegacyAlgorithmsNeeded;
using WorkingDirectory = event::WorkingDirectory;
// kind: 0 a program's notification, 1 a bell, 2 a highlight rule.
struct Notify {
  std::uint8_t kind = 0;
  std::optional<std::string> title;
  std::string body;
};
struct DirectoryChanged {
  ShellLocation location;
};
struct ZmodemChoose {
  bool download = false;
};
}  // namespace engine_event

using TerminalUiEvent =
    std::variant<engine_event::Connected, engine_event::Prompt, engine_event::OsDetected,
                 engine_event::LegacyAlgorithmsNeeded, engine_event::Notify, engine_event::DirectoryChanged,
                 engine_event::WorkingDirectory, engine_event::ZmodemChoose>;

struct EngineOptions {
  std::shared_ptr<const settings::CompiledHighlightRules> highlights;  // none: no rules
  Palette palette;
  vt::CursorStyle cursor;
  // A software renderer draws at most every 50 ms.
  bool software_renderer = false;
  // The first session's transport waits for start_transport(): a view starts it once it
  // knows the size it is drawn at, so that the connection asks for that size at once.
  bool hold_transport = false;
};

class TerminalEngine {
 public:
  using Clock = std::chrono::steady_clock;
  // Frames are drawn at most this often, a software renderer's at most every kSoftwareFramePeriod.
  static constexpr std::chrono::milliseconds kFramePeriod{16};
  static constexpr std::chrono::milliseconds kSoftwareFramePeriod{50};
  // OSC 52 text taken at most; larger writes are dropped.
  static constexpr std::size_t kMaxClipboardBytes = std::size_t(256) << 10;

  explicit TerminalEngine(std::shared_ptr<TransportFactory> factory, EngineOptions options = {});
  ~TerminalEngine();
  TerminalEngine(const TerminalEngine&) = delete;
  TerminalEngine& operator=(const TerminalEngine&) = delete;

  // Set by the view and the workspace; called on the UI thread.
  std::function<void(const TerminalUiEvent&)> on_ui_event;
  std::function<void()> on_redraw;
  std::function<void(const std::string&)> on_clipboard_store;

  // --- pump and lifecycle ---
  // Called on a session thread when events wait for pump(), once until pump() has run; it
  // must only post to the UI's loop. Empty: pump() is called by hand.
  void set_wake_hook(std::function<void()> hook);
  // One round of the UI pump: applies every queued event of the current session.
  void pump(Clock::time_point now = Clock::now());
  // When a redraw held back by the software renderer's rate is due; none when no redraw is
  // owed.
  std::optional<Clock::time_point> redraw_due() const;
  const Lifecycle& lifecycle() const { return lifecycle_; }
  const std::optional<std::string>& title() const { return title_; }
  const std::optional<LatencyResult>& latency() const { return latency_; }
  const std::optional<ShellLocation>& shell_location() const { return shell_location_; }
  std::uint64_t generation() const { return generation_; }
  const std::shared_ptr<CommandHandle>& command_handle() const { return command_handle_; }
  void set_reconnect_offer(bool on) { reconnect_offer_ = on; }
  bool reconnect_offer() const { return reconnect_offer_; }

  void reconnect(bool keep_screen);
  // The sessions from the next start on are made by `factory` (the host's settings changed).
  void set_factory(std::shared_ptr<TransportFactory> factory) { factory_ = std::move(factory); }
  void disconnect(std::string_view notice_text);
  void begin_closing();

  void set_highlight_rules(std::shared_ptr<const settings::CompiledHighlightRules> rules);
  void set_palette(const Palette& palette);
  void set_cursor_style(vt::CursorStyle style);

  // --- input ---
  void write_raw(std::string_view bytes);
  void write_input(std::string_view bytes);
  void paste_text(std::string_view text);
  // Success, or the translated refusal.
  std::expected<void, std::string> check_command_target();
  // What send_command_text would refuse for this text, without typing anything.
  std::expected<void, std::string> check_command_text(std::string_view text, bool run);
  std::expected<void, std::string> send_command_text(std::string_view text, bool run, bool clear_line);
  void report_focus_change(bool focused);
  void scroll_to_bottom_for_input();
  bool shows_main_screen();

  // --- ZMODEM ---
  // Set while a transfer is detected or runs: typed input is withheld, Ctrl+C cancels it.
  bool zmodem_busy() const { return session_.zmodem_busy->load(); }
  // The user's answer to ZmodemChoose.
  void answer_zmodem_choice(zmodem::control::Chosen chosen);
  // Keeps the files for the receiver that the typed "rz" starts.
  std::expected<void, std::string> start_zmodem_upload(std::vector<std::filesystem::path> files);

  // --- recording ---
  struct RecordingStart {
    std::uint64_t id = 0;
    RecordingResult result;  // the recorder's outcome, once it has closed the file
  };
  // Ends a recording that runs, then records into `file` (open for writing) from now on.
  std::expected<RecordingStart, std::string> start_recording(std::string path, base::UniqueFd file);
  // The user's stop: the cursor's line is added and the file closed.
  void stop_recording();
  // The recorder with this id ended by itself (a write error): forget it, no final line.
  void finish_recording(std::uint64_t id);
  // Present while a recording runs; the view shows its badge then.
  const std::optional<std::string>& recording_path() const { return recording_path_; }

  // Starts the transport that hold_transport kept back; nothing when none waits.
  void start_transport();
  bool transport_held() const { return held_.has_value(); }

  // --- geometry, scrolling, selection ---
  void resize_terminal(const TerminalSize& size);
  void scroll_to_line(int top_line);
  void scroll_page(bool up);
  void scroll_lines(int delta);
  void start_selection(vt::SelectionKind kind, vt::Point point, vt::Side side);
  void extend_selection(vt::Point point, vt::Side side);
  void drag_selection(int scroll_delta, int column, int view_row, vt::Side side);
  void select_all();
  std::optional<std::string> selected_text();
  void clear_terminal();
  vt::CursorStyle cursor_style();
  // The last 1,000 lines with their colours; none while a full-screen program runs.
  std::optional<std::string> engine_kept_output();

  // --- find ---
  void set_find_query(std::string_view query);
  void find_step(bool down);
  void close_find();
  const std::optional<FindState>& find_state() const { return find_; }

  // --- drawing ---
  // `previous`, the last snapshot given up, lends the new one its rows wherever nothing
  // changed.
  VisibleContent visible_content(VisibleContent previous = {});

  // Runs `f` with the VT state locked (the fair lock, as the parser thread takes it).
  template <class F>
  decltype(auto) with_terminal(F&& f) {
    auto term = session_.terminal->lock();
    return std::forward<F>(f)(*term);
  }

 private:
  struct Session {
    CommandSender commands;
    std::shared_ptr<SessionShared> shared;
    std::shared_ptr<SharedTerminal> terminal;
    base::Receiver<char> alive;
    base::Sender<zmodem::ZmodemControl> zmodem;
    std::shared_ptr<std::atomic<bool>> zmodem_busy = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<RunSlot> runs = std::make_shared<RunSlot>();
    std::shared_ptr<DirectInput> direct;  // typed input straight into a local pty
  };
  friend std::expected<void, RunError> begin_command_run(TerminalEngine&, const std::shared_ptr<CommandRun>&);
  friend struct SessionThreadsWatch;  // the tests' wait for a session's threads (testing/)
  friend struct EngineSizeWatch;      // the tests' look at the size the session has (testing/)

  // A transport made but not started yet, with the ends its thread takes.
  struct HeldTransport {
    std::unique_ptr<TransportRun> run;
    CommandReceiver commands;
    EventSender events;
    base::Sender<char> alive;
  };
  Session start_session(std::optional<std::string> kept_output, bool hold = false);
  void launch_transport(HeldTransport held);
  void next_generation();
  void apply(TerminalEvent& event);
  void apply_batch(std::vector<PostedEvent>& batch, bool redraw);
  void show_reconnect_prompt();
  void emit_event(TerminalUiEvent e) {
    if (on_ui_event) on_ui_event(e);
  }
  void redraw() {
    if (on_redraw) on_redraw();
  }
  std::string bell_text(const vt::Terminal& term) const;
  void end_recording();
  vt::Config vt_config() const;

  std::shared_ptr<TransportFactory> factory_;
  UiEventSender ui_tx_;
  UiEventReceiver ui_rx_;
  std::shared_ptr<UiWake> wake_ = std::make_shared<UiWake>();
  std::shared_ptr<HighlightSlot> highlights_;
  std::shared_ptr<Slot<Palette>> palette_;
  vt::CursorStyle cursor_;
  bool software_renderer_;
  std::shared_ptr<CommandHandle> command_handle_ = std::make_shared<CommandHandle>();
  std::uint64_t generation_ = 1;
  TerminalSize size_;
  Lifecycle lifecycle_;
  std::optional<std::string> title_;
  std::optional<LatencyResult> latency_;
  std::optional<ShellLocation> shell_location_;
  bool reconnect_offer_ = false;
  bool focused_ = false;
  std::optional<std::string> recording_path_;
  std::uint64_t recording_id_ = 0;
  std::uint64_t recording_counter_ = 0;
  std::shared_ptr<RecorderSlot> recorder_ = std::make_shared<RecorderSlot>();
  std::optional<FindState> find_;
  LinkSearch links_;
  std::optional<Clock::time_point> last_redraw_;
  bool redraw_owed_ = false;
  std::optional<HeldTransport> held_;
  Session session_;
};

}  // namespace korvane::terminal

#pragma once

// The widget that shows one TerminalEngine and takes its keyboard, input-method, mouse and
// clipboard input. It paints the engine's snapshot row by row (GridPainter), repaints only
// the cells whose content changed, and carries the find bar, the context menu and the
// scrollbar. Events of the engine are passed on through `on_event` with the view's own
// Input and FilesDropped events beside them. Its parts are defined by concern in
// terminal_view_*.cpp beside it: paint, input, keys, mouse, links, find, menu and ZMODEM.

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <variant>
#include <vector>

#include "settings/app_values.h"
#include "shared/menu.h"
#include "shared/scrollbar.h"
#include "terminal/engine.h"
#include "terminal/keyboard.h"
#include "terminal/mouse.h"
#include "terminal/qt/background_picture.h"
#include "terminal/qt/engine_pump.h"
#include "terminal/qt/grid_painter.h"
#include "ui/keymap/action_value.h"

namespace korvane::terminal {

class FindBar;

namespace view_event {
struct Input {
  TerminalInput input;
  std::uint64_t session = 0;
};
struct FilesDropped {
  std::vector<std::string> paths;
};
// A ZMODEM transfer was answered with files (chosen or dropped: upload) or a folder.
struct ZmodemChosen {
  bool download = false;
};
// The find bar opened for a search in the terminal.
struct FindOpened {};
}  // namespace view_event

using TerminalViewEvent = std::variant<TerminalUiEvent, view_event::Input, view_event::FilesDropped,
                                       view_event::ZmodemChosen, view_event::FindOpened>;

struct TerminalViewOptions {
  std::string element_id = "terminal";  // "terminal-<tab>" or "local-terminal-<tab>"
  std::function<QString()> label;       // the readable name
  std::uint32_t line_delay_ms = 0;
  std::uint32_t char_delay_ms = 0;
  bool backspace_sends_ctrl_h = false;
  bool dropped_files_to_owner = false;
  bool offer_reconnect = false;
  std::optional<ui::ActionValue> reconnect_action;  // Enter after the session ended
  std::optional<ui::ActionValue> close_action;      // Space after the session ended
  std::function<void(shared::Menu&)> host_menu_section;
  std::function<void(shared::Menu&, const Lifecycle&)> session_menu_section;
  // Whether the window's compose pane is shown; without it the menu offers no "Compose pane".
  std::function<bool()> compose_shown;
};

// 0 ended, failed or closing; 1 starting; 2 running.
int terminal_tab_status(const Lifecycle& lifecycle);

class TerminalView : public QWidget {
 public:
  // `context` may be null (the defaults apply); it must outlive the view.
  TerminalView(std::shared_ptr<TransportFactory> factory, TerminalViewOptions options, settings::AppContext* context,
               QWidget* parent = nullptr);
  ~TerminalView() override;

  TerminalEngine& engine() { return *engine_; }
  const TerminalViewOptions& options() const { return options_; }
  void set_compose_shown(std::function<bool()> shown) { options_.compose_shown = std::move(shown); }
  QString label() const { return options_.label ? options_.label() : QString(); }
  // The terminal's accessible name follows its label: again when the language changes, and
  // when its owner changes what the label reads (a renamed host or saved terminal).
  void refresh_label() { setAccessibleName(label()); }
  const TerminalSize& terminal_size() const { return size_; }
  // The grid's top-left inside the view.
  QPointF grid_origin() const;

  std::function<void(const TerminalViewEvent&)> on_event;
  std::function<void()> on_changed;  // lifecycle, title or anything a tab header shows
  std::function<void()> on_resized;  // the grid's size went to the engine
  // Opens a link; the system's browser unless a test or the workspace sets another.
  std::function<void(const std::string&)> open_link;
  // Asks before a link of another scheme opens; answers through the callback.
  std::function<void(const std::string&, std::function<void()> open)> confirm_link;
  // Asks for the files of a ZMODEM upload or the folder of a download that the running
  // program started, and answers with forward_zmodem_answer. The view's own file chooser
  // unless the owner asks itself (it then sets this to null and answers the event).
  std::function<void(bool download)> choose_zmodem;
  // Puts a connection's question (password, one-time code, host key) to the user and
  // answers it with answer_transport_prompt: the view's own dialog unless the owner
  // queues the questions itself (it then sets this to null and answers the event).
  std::function<void(const engine_event::Prompt&)> ask_prompt;

  // --- input ---
  bool send_terminal_input(const TerminalInput& input);   // written: emits Input
  bool write_terminal_input(const TerminalInput& input);  // written, no event (broadcast copies)
  // What Backspace sends and how text is paced, for what is typed from now on.
  void set_typing(std::uint32_t line_delay_ms, std::uint32_t char_delay_ms, bool backspace_sends_ctrl_h);
  std::expected<void, QString> send_text_to_terminal(std::string_view text, bool run, bool clear_line);
  bool copy_selection();
  void paste_clipboard();
  void handle_dropped_paths(const std::vector<std::string>& paths);
  bool scroll_terminal_page(bool up);
  void select_all();
  void send_break();
  // Hands the answer to a connection's question (password, code, host key) to the transport.
  void answer_transport_prompt(std::uint64_t id, QuestionAnswer answer);

  // --- ZMODEM ---
  // Types "rz" and keeps the files for the receiver it starts.
  std::expected<void, QString> start_zmodem_upload(std::vector<std::filesystem::path> files);
  // The answer to the program's transfer: files to send, a folder to receive into, or none.
  void forward_zmodem_answer(zmodem::control::Chosen chosen);
  // Files for the upload that waits; with none waiting (or the wait over, cancelled or
  // its connection gone), starts one ("rz"), which may be refused.
  std::expected<void, QString> upload_zmodem_files(std::vector<std::filesystem::path> files);
  // Of dropped paths, in their order, those that name a regular file, links followed: a
  // folder, a link to one and a path that cannot be read are left out.
  static std::vector<std::filesystem::path> zmodem_files_of(const std::vector<std::string>& paths);

  // --- find and menu ---
  void open_find_bar();
  void run_find_query();
  void step_find_match(bool next);
  void close_find_bar();
  FindBar* find_bar() const { return find_bar_; }
  void show_terminal_menu(settings::ClickAction action, QPoint position);

  // --- sessions ---
  void reset_terminal_view();
  // Restarts the engine's session; a remote view keeps what the screen shows.
  void restart_session(bool keep_screen);

  // --- state a test or panel reads ---
  bool cursor_shown() const { return cursor_shown_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  friend struct TerminalViewWatch;  // the tests' look at what it shows and holds (testing/)
  struct GridPoint {
    vt::Point point;
    vt::Side side = vt::Side::Left;
    std::uint32_t shown_row = 0;
    bool inside = false;  // over a cell of the grid
  };

  void register_actions();
  void apply_appearance();
  void refresh();          // the engine asked for a redraw
  void update_geometry();  // the scrollbar and the find bar
  // The grid that the view's area holds; none while it holds no whole cell.
  std::optional<TerminalSize> fitting_size() const;
  std::optional<TerminalSize> fitting_size(QSize area) const;
  // The view's size once its page comes in front; its size now while it is shown.
  QSize size_in_front() const;
  void measure_drawn_size();
  void apply_drawn_size();
  void set_terminal_size(const TerminalSize& size);
  // The engine's transport waits for the first drawn size, so that a new connection asks
  // for its terminal at that size and is sent no second one; a view that will not be drawn
  // soon (behind another tab, in a window not shown) lets it start at once, and one not
  // drawn within a few seconds then.
  void start_unless_drawn_soon();
  // The connection of a view hidden or minimised: no frame of it is coming.
  void start_undrawn();
  void blink();
  void update_blink_timer(bool blinking);
  // The picture behind the rows, composed for the view; null without one.
  const QImage* picture_behind_rows(const QColor& background);
  QRect covered_by_rows(QPointF origin) const;
  QRegion changed_since_painted();
  QRect row_rect(std::uint32_t row, ColumnSpan columns) const;
  void after_input();
  void update_cursor_row();
  bool write_bytes(std::string_view bytes);
  void start_paced_input(std::vector<PastedChunk> chunks);
  void send_paced_chunk();
  void paste_text(const std::string& text);
  GridPoint grid_point_at(QPointF position) const;
  std::optional<std::uint32_t> link_at(QPointF position) const;
  bool report_mouse(MouseButton button, MouseKind kind, const GridPoint& at, Qt::KeyboardModifiers modifiers);
  void drag_selection_to(const GridPoint& at, int lines);
  void end_mouse_drag();
  void scroll_while_dragging();  // a selection dragged past the grid's edge
  void finish_selection(bool move_end, const GridPoint& at);
  void selection_made();
  QString link_tooltip(const std::string& link) const;
  // The hovered link's tip, fitted inside the window; false when no link is hovered.
  bool show_link_tooltip(const QPoint& pointer);
  std::pair<int, int> link_rows(std::uint32_t link, int row) const;
  void handle_link_click(const std::string& url);
  // The view's own answers where the owner sets none: a question, a chooser, a dialog.
  void ask_before_link(const std::string& url, std::function<void()> open);
  void open_zmodem_chooser(bool download);
  void ask_in_dialog(const engine_event::Prompt& question);
  void update_scrollbar();
  void update_find_status();
  void emit_event(TerminalViewEvent e) {
    if (on_event) on_event(e);
  }

  TerminalViewOptions options_;
  settings::AppContext* context_;
  std::unique_ptr<TerminalEngine> engine_;
  std::unique_ptr<EnginePump> pump_;
  GridPainter painter_;
  BackgroundPicture background_;
  VisibleContent content_;
  std::vector<std::uint64_t> painted_keys_;
  std::optional<std::uint32_t> painted_cursor_row_;
  std::uint32_t painted_cursor_column_ = 0;
  // The row keys and the painter's context of the last snapshot: a row the screen shows as
  // that snapshot had it is drawn again only where its cells changed since.
  std::vector<std::uint64_t> snapshot_keys_;
  std::uint64_t snapshot_context_ = 0;
  // Per row, the cells changed since a snapshot whose picture the painter's cache may hold.
  std::vector<RowChange> row_changes_;
  // The size sent to the engine last, and the one the last frame was drawn at, which a call
  // posted once per frame hands on.
  TerminalSize size_;
  std::optional<TerminalSize> drawn_size_;
  bool size_posted_ = false;
  Lifecycle last_lifecycle_;
  std::optional<std::string> last_title_;
  std::optional<LatencyResult> last_latency_;
  std::vector<std::uint64_t> subscriptions_;

  shared::Scrollbar* scrollbar_;
  // The grid's area, which the scroll handle of each frame reads.
  std::shared_ptr<QRectF> viewport_ = std::make_shared<QRectF>();
  FindBar* find_bar_ = nullptr;
  QTimer find_debounce_;
  QPointer<shared::Menu> menu_;

  QTimer blink_timer_;
  bool cursor_shown_ = true;
  bool focused_ = false;
  bool session_end_answered_ = false;
  bool zmodem_upload_waits_ = false;
  QPointer<QWidget> zmodem_chooser_;
  QPointer<QWidget> prompt_dialog_;
  QString composition_;
  std::pair<int, int> composition_range_{0, 0};

  // mouse
  bool selecting_ = false;
  MouseMemory mouse_memory_;
  std::optional<std::uint32_t> hovered_link_;
  int click_count_ = 0;
  QElapsedTimer last_click_;
  QPointF last_click_position_;
  QTimer auto_scroll_;
  std::optional<std::pair<GridPoint, int>> auto_scroll_step_;
  float wheel_remainder_ = 0;
  std::optional<int> scroll_mode_;

  // paced sending
  std::deque<PastedChunk> paced_;
  QTimer paced_timer_;
};

}  // namespace korvane::terminal

#pragma once

// One side of an explorer: a folder as a sortable table with its toolbar, path bar and
// status line. The pane keeps its path, history, selection and load state; every
// control, key, menu and drop sends an explorer command, which the explorer that holds
// the pane carries out through the pane's operations below.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/actions/payloads.h"
#include "explorer/file_icons.h"
#include "explorer/file_rows.h"
#include "explorer/history.h"
#include "explorer/pane_state.h"
#include "explorer/qt/pane_problem.h"
#include "explorer/selection.h"
#include "sftp/local_file_system.h"
#include "ui/keymap/action_value.h"

class QDropEvent;
class QLabel;
class QMimeData;
class QTimer;
class QHBoxLayout;

namespace korvane::shared {
class Button;
class Checkbox;
class DataTable;
class IconButton;
class Menu;
class SearchSelect;
class SplitButton;
}  // namespace korvane::shared

namespace korvane::explorer::qt {

class ActionRow;
class FileDragPreview;
class Marquee;
class FileListing;
class PathBar;

enum class PaneEvent : std::uint8_t { Loaded, LoadFailed, ErrorChanged };

// A folder as a listing reports it: its canonical path and its rows, either as they came
// or, for a large listing, already arranged away from the UI thread (`rows` is then empty).
struct FolderListing {
  std::string path;
  PackedRows rows;
  std::optional<FileRows> arranged;
  std::vector<sftp::Place> places;  // the local side's places, as listed with the folder
};
using ListingOutcome = std::expected<FolderListing, PaneProblem>;

class FilePane : public QWidget {
 public:
  // How long a load runs before the table says it is reading.
  static constexpr int kReadingDelayMs = 300;

  FilePane(app::PaneSide side, std::uint64_t explorer_id, std::string initial_path, QWidget* parent = nullptr);
  ~FilePane() override;

  app::PaneSide side() const { return side_; }
  bool remote() const { return side_ == app::PaneSide::Remote; }
  std::uint64_t explorer_id() const { return explorer_id_; }

  // Loads. A load's answer is kept only when it is the newest one's.
  std::uint64_t begin_load(NavigationKind kind);
  void apply_listing_result(std::uint64_t generation, ListingOutcome outcome);
  // Ends any load under way with `problem` as the pane's error (none: no error), as when
  // the connection its answer would come over is gone; a late answer is then stale.
  void set_failure(std::optional<PaneProblem> problem);
  // A listing's entries are made into rows and arranged on the background executor as the
  // table shows them now, then applied; an answer that is no longer awaited is dropped.
  void take_listing(std::uint64_t generation, std::string path, std::vector<ssh::sftp::RemoteEntry> entries);
  // Entries of the awaited listing ahead of its end, made into rows at once; the
  // listing's own entries follow them.
  void take_listing_part(std::uint64_t generation, std::vector<ssh::sftp::RemoteEntry> entries);
  // Lists a local folder on the background executor.
  std::uint64_t spawn_listing_load(std::string path, NavigationKind kind,
                                   std::shared_ptr<const sftp::LocalFileSystem> files);

  // Selection commands.
  void select_all();
  void move_cursor(app::Movement movement, bool extend);
  void toggle_cursor_selection();
  void click_row(const std::string& name, SelectMode mode);
  void clear_selection();
  // Selects `name` alone when the next successful load lands.
  void set_pending_selection(std::string name) { pending_selection_ = std::move(name); }

  // Queries.
  const std::string& path() const { return path_; }
  const std::string& home() const { return home_; }
  const NavigationHistory& history() const { return history_; }
  std::vector<std::string> selected_names() const;
  std::size_t selected_count() const;
  // The full paths of the selected entries, in display order.
  std::vector<std::string> selected_paths() const;
  std::optional<FileEntry> cursor_entry() const;
  std::optional<std::string> parent_target() const;
  // The error, worded in the user's language of now.
  std::optional<std::string> error() const;
  std::uint64_t load_generation() const { return generation_; }
  const std::vector<sftp::Place>& places() const { return places_; }

  // What the explorer writes into its panes.
  void set_connection(ConnectionState state);
  // A file operation (create, rename, delete, permissions) runs on this side: no other
  // starts, and its commands are off meanwhile.
  void set_operation_running(bool running);
  bool operation_running() const { return operation_running_; }
  // Whether the settings name an external editor (the row menu offers it then).
  void set_external_editor_set(bool set) { external_editor_set_ = set; }
  bool external_editor_set() const { return external_editor_set_; }
  void set_actions_enabled(bool enabled);
  void set_embedded(bool embedded, bool no_transfers);
  // What the window carries out of the pane's commands so far: the controls of the rest
  // are not shown (all on by default).
  struct Features {
    bool transfers = true;   // upload, download, drops
    bool find = true;        // find files
    bool open_files = true;  // edit, preview, open with the default program
  };
  void set_features(Features features);
  const Features& features() const { return features_; }
  bool hidden_shown() const;
  void set_sync_toggle(std::optional<bool> on);
  // A Files tool's Follow switch; none: not shown.
  void set_follow_toggle(std::optional<bool> on);
  const std::optional<bool>& follow_toggle() const { return follow_toggle_; }
  void set_home(std::string home);
  void set_show_hidden(bool show);
  void set_size_format(app::FileSizeFormat format);
  void set_icon_style(FileIconStyle style);
  void set_active(bool active);
  void retitle();
  // A file being opened shows in the status line after 300 ms, so an open that ends
  // sooner never flickers; a newer one replaces it.
  void schedule_opening(std::string name);
  void clear_opening();

  // Set by the explorer: the pane's reports on its loads, and the items of its bookmarks
  // menu (the host's bookmarks of this side).
  std::function<void(PaneEvent)> on_event;
  std::function<void(shared::Menu&)> bookmarks_menu;
  // Whether the folder shown is among those bookmarks.
  std::function<bool()> folder_bookmarked;

  FileListing* listing() const { return listing_; }
  shared::DataTable* table() const { return table_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend struct FilePaneWatch;  // the tests' look at what it loads and selects (testing/)
  void widen_to_titles();
  void fit_name_to_view();
  // The pointer went away unseen (a drag ate its moves): no row is drawn as under it.
  void forget_hover();
  // The pane's parts, built in order from the top (file_pane.cpp).
  QWidget* build_navigation_row();
  void keep_keys_on_toolbar_clicks();
  shared::SearchSelect* build_path_select(QWidget* row);
  shared::SplitButton* build_bookmarks_button(QWidget* row);
  shared::IconButton* build_sync_button(QWidget* row);
  shared::IconButton* build_hidden_button(QWidget* row);
  QWidget* build_action_row();
  void build_transfer_buttons(ActionRow* row, QHBoxLayout* line);
  // A toolbar button that sends the command, added at the end of `line`.
  shared::IconButton* add_command_button(QHBoxLayout* line, std::string_view id, std::string_view icon,
                                         app::ExplorerCommandKind kind);
  QWidget* build_path_bar();
  QWidget* build_list_area();
  QWidget* build_table();
  void wire_header();
  void apply_column_widths();
  void move_column(int from, int to);
  void build_placeholder();
  void build_marquee();
  QWidget* build_status_row();
  void build_timers();
  // The toolbar's and the status row's words, at build and at each change of language.
  void retranslate();
  void send(app::ExplorerCommand command);
  void go_to_choice(int item);
  void offer_path_choices(shared::Menu& menu);
  app::ExplorerCommand command(app::ExplorerCommandKind kind) const;
  // The list's shortcut for the command on this side.
  ui::ActionValue shortcut(app::ExplorerCommandKind kind) const;
  QString with_binding(const QString& text, const ui::ActionValue& action) const;
  void apply_listing_rows();
  void refresh();
  void refresh_status();
  void refresh_placeholder();
  void refresh_sort_indicator();
  void refresh_path_choices();
  void reveal_cursor();
  // The rows the table shows, a row cut off at the bottom too: [first, end).
  std::pair<int, int> rows_in_view() const;
  RowKeys row_names() const;
  // Drops from the selection what no row shows any more.
  void retain_shown();
  std::string entry_path(const FileEntry& entry) const;
  std::string drop_folder(const QPoint& viewport_pos) const;
  // The menus (pane_menus.cpp): of the rows, of the list's empty part, of the size
  // column's header, of the path bar.
  void show_row_menu(const QPoint& global, bool on_row);
  void fill_file_menu(shared::Menu& menu);
  void fill_folder_menu(shared::Menu& menu);
  void show_header_menu(const QPoint& global, int logical_column);
  void show_path_menu(const QPoint& global);
  void add_go_items(shared::Menu& menu);
  void add_bookmark_item(shared::Menu& menu);
  void add_new_items(shared::Menu& menu);
  // Deleting, renaming, creating and properties: connected, and no operation running.
  bool operations_allowed() const;
  // Drags and drops (pane_drops.cpp).
  void start_row_drag(const std::string& name);
  bool handle_list_drag(QEvent* event);
  void take_drop(QDropEvent& event);
  void set_drop_look(bool on);
  void show_drag_preview(const QPoint& global, const QMimeData& mime);
  void end_drag_over();
  bool handle_viewport_mouse(QEvent* event);

  app::PaneSide side_;
  std::uint64_t explorer_id_;
  std::string path_;
  std::string home_;
  std::vector<sftp::Place> places_;
  NavigationHistory history_;
  // The listing draws from this selection itself: a copy of it would hold every selected
  // name once more.
  std::shared_ptr<Selection> shared_selection_ = std::make_shared<Selection>();
  Selection& selection_ = *shared_selection_;
  std::optional<std::string> pending_selection_;
  std::optional<PendingLoad> pending_load_;
  std::uint64_t generation_ = 0;
  // The rows of the parts of the running load taken so far.
  ListingRows incoming_;
  bool loading_ = false;
  bool reading_shown_ = false;
  bool loaded_once_ = false;
  std::optional<PaneProblem> error_;
  ConnectionState connection_;
  bool actions_enabled_ = false;
  bool operation_running_ = false;
  bool external_editor_set_ = false;
  bool embedded_ = false;
  bool no_transfers_ = false;
  Features features_;
  bool transfers_shown() const;
  bool active_ = false;
  std::optional<bool> sync_toggle_;
  std::optional<bool> follow_toggle_;
  shared::Checkbox* follow_ = nullptr;
  std::vector<std::string> choice_paths_;  // the path chooser's values, by item

  // Pointer state of the list: where the left press was, on which row, and whether a drag
  // from there draws the marquee (else it carries the row's entries).
  struct Press {
    QPoint pos;
    std::optional<std::string> row;
    bool marquee = false;
    Selection base;  // the selection kept under a marquee with Shift or Control
  };
  std::optional<Press> press_;

  FileListing* listing_ = nullptr;
  shared::DataTable* table_ = nullptr;
  QWidget* list_area_ = nullptr;
  QLabel* placeholder_ = nullptr;
  QLabel* status_ = nullptr;
  PathBar* path_bar_ = nullptr;
  Marquee* marquee_ = nullptr;
  bool drop_look_ = false;  // a drag that the list takes is over it
  FileDragPreview* drag_preview_ = nullptr;
  QTimer* reading_timer_ = nullptr;
  QTimer* opening_timer_ = nullptr;
  std::string opening_pending_;
  std::optional<std::string> opening_shown_;
  struct Controls;
  std::unique_ptr<Controls> controls_;
};

// The local paths named by a drop's URLs ("file:" on no other host), as texts.
std::vector<std::string> dropped_local_paths(const QMimeData& data);

inline constexpr char kLocalEntriesMime[] = "application/x-korvane-local-entries";
inline constexpr char kRemoteEntriesMime[] = "application/x-korvane-remote-entries";

}  // namespace korvane::explorer::qt

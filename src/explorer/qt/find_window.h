#pragma once

// The find-files window of one explorer tab: a top-level window that walks a remote
// folder tree over the explorer's SFTP worker and lists the names that match the masks.
// The explorer hands it every listing reply whose id is a find id (is_find_request),
// tells it when the connection drops, and closes it with the tab or the app lock
// (close_find_window). What is done with found files (Go to, Edit, Download…, Delete)
// belongs to the explorer: each button shows only once the explorer gives its action.

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "explorer/find_walk.h"
#include "explorer/file_icons.h"
#include "explorer/formats.h"
#include "explorer/selection.h"

class QHBoxLayout;
class QKeyEvent;
class QMouseEvent;
class QLabel;

namespace korvane::app {
enum class ExplorerCommandKind : std::uint8_t;
}

namespace korvane::shared {
class Button;
class DataTable;
class ElidedLabel;
class ProgressBar;
class RowsModel;
class TextInput;
}  // namespace korvane::shared

namespace korvane::explorer::qt {

class Marquee;

struct FindWindowSetup {
  std::string host_name;        // shown in the title
  std::string base_folder;      // the remote pane's folder: a relative "Search in" starts there
  std::string home_folder;      // what "~" means
  std::string remembered_mask;  // the tab's last masks
  FindWalk::Send send;          // the explorer's worker requests
  std::function<bool()> show_hidden;
  // The explorer's part; an empty one leaves its button out.
  std::function<void(const std::string& path)> reveal;
  std::function<void(const std::string& path)> edit;
  std::function<void(const std::string& path)> edit_externally;
  std::function<bool()> external_editor_set;  // the external editor's entry shows only then
  std::function<void(const std::vector<std::string>& paths)> download;
  // Given the selected rows (their paths and names); the explorer checks, asks and
  // answers through apply_delete_outcome.
  std::function<void(const std::vector<std::string>& paths, const std::vector<std::string>& names)> remove;
  std::function<void(const std::string& mask)> remember_mask;
  // The listing's size format as it is now; kilobytes when this is not set.
  std::function<FileSizeFormat()> size_format;
  // The panes' icon style as it is now; colour when this is not set.
  std::function<FileIconStyle()> icon_style;
};

class FindWindow : public QWidget {
 public:
  explicit FindWindow(FindWindowSetup setup, QWidget* explorer_window = nullptr);

  // Opened again from the tab: an idle window follows the pane's folders; either way the
  // masks take the focus and the window comes to the front.
  void bring_back(const std::string& base_folder, const std::string& home_folder);
  // Find while idle, Stop while a search runs.
  void toggle_find();
  // A listing reply with a find id; false when it was not this window's.
  bool handle_find_listing(std::uint64_t id, FindReply reply);
  // The explorer lost its connection: a running search fails.
  void connection_lost();
  void copy_find_results() const;
  // The explorer's answer to a delete asked from here: the deleted paths and what was
  // below them leave the results, or the failure is shown in this window.
  void apply_delete_outcome(const std::vector<std::string>& paths, const std::optional<std::string>& error);

  // The size format changed: every size cell is written again.
  void size_format_changed();
  // The icon style changed: the name cells are drawn again.
  void icon_style_changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend struct FindWindowWatch;  // the tests' look at what it found (testing/)
  void build(QWidget* explorer_window);
  void pump();
  void refresh();
  void retranslate();
  void update_buttons();
  void fit_bottom_row();
  std::vector<std::size_t> selected_rows() const;
  std::vector<std::string> selected_paths() const;
  std::optional<FoundEntry> sole_selected() const;
  bool run_command(app::ExplorerCommandKind kind);
  void sort_by(int column);
  void set_sort(std::optional<std::pair<int, bool>> sort);
  // The row menu for the selection, or only Copy results; with_sort adds the sort items.
  void open_menu(const QPoint& global, bool on_row, bool with_sort);
  void show_rows(std::vector<FoundEntry> rows);
  bool handle_results_mouse(QEvent* event);
  void press_results_right(const QMouseEvent& at);
  void click_results(const QMouseEvent& at, Qt::KeyboardModifiers modifiers);
  void click_results_at(const QPointF& at);
  void apply_found_marquee(const MarqueeRows& spanned);
  void anchor_marquee();
  void restore_cursor(const std::string& path);
  void clear_found_selection(const QMouseEvent& at);
  bool move_from_no_cursor(const QKeyEvent& key);

  FindWindowSetup setup_;
  FindIds ids_;
  std::optional<FindWalk> walk_;
  std::vector<FoundEntry> rows_;
  int shown_state_ = 0;  // 0 never searched, 1 searching, 2 ended
  std::optional<std::pair<int, bool>> sort_;
  // The left press on the results, held until its release tells a click from a drag.
  struct ResultsPress {
    QPoint pos;
    Qt::KeyboardModifiers modifiers;
    bool on_name = false;
  };
  std::optional<ResultsPress> press_;
  Marquee* marquee_ = nullptr;
  // The paths a marquee begun with Shift or Ctrl keeps selected.
  std::unordered_set<std::string> marquee_base_;
  MarqueeRows marquee_rows_;  // what the marquee spanned last
  bool replaying_ = false;    // a held press handed on to the table's own handling
  // The row the last right press on a name chose for the menu; none after one elsewhere.
  std::optional<std::string> menu_target_;

  shared::TextInput* mask_ = nullptr;
  shared::TextInput* folder_ = nullptr;
  shared::Button* start_ = nullptr;
  shared::ProgressBar* busy_ = nullptr;
  shared::DataTable* table_ = nullptr;
  shared::RowsModel* model_ = nullptr;
  QHBoxLayout* bottom_ = nullptr;  // the count, then the buttons
  shared::ElidedLabel* status_ = nullptr;
  QLabel* unreadable_ = nullptr;
  QLabel* empty_ = nullptr;  // over the table while it has no rows
  shared::Button* reveal_ = nullptr;
  shared::Button* edit_ = nullptr;
  shared::Button* download_ = nullptr;
  shared::Button* delete_ = nullptr;
  shared::Button* copy_ = nullptr;
};

// Closes and deletes the window, if any (the tab closed, the app lock engaged).
void close_find_window(QPointer<FindWindow>& window);

}  // namespace korvane::explorer::qt

#include "explorer/qt/file_pane.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/actions/action.h"
#include "app/actions/action_binding.h"
#include "app/shortcuts/shortcut_support.h"
#include "base/executor.h"
#include "explorer/formats.h"
#include "explorer/file_location.h"
#include "explorer/pane_paths.h"
#include "explorer/qt/file_listing.h"
#include "explorer/qt/marquee.h"
#include "explorer/qt/pane_problem.h"
#include "explorer/qt/path_bar.h"
#include "explorer/qt/row_delegate.h"
#include "explorer/qt/toolbar_rows.h"
#include "i18n/i18n.h"
#include "shared/busy_focus.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/notifications.h"
#include "shared/search_select.h"
#include "shared/split_button.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "ui/keymap/key_context.h"

namespace korvane::explorer::qt {

namespace {

using K = app::ExplorerCommandKind;

// The status: one line that ends in "…" where the pane is too narrow for it. An embedded
// pane's load error wraps instead: the Files tool is narrow and the reason must read whole.
class StatusLine : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override {
    const QSize hint = QLabel::minimumSizeHint();
    return wordWrap() ? hint : QSize(0, hint.height());
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (wordWrap()) return QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect room = contentsRect();
    painter.drawText(room, int(Qt::AlignLeft | Qt::AlignVCenter),
                     fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
  }
};

// The key context of a side's file list, where the side's shortcuts are bound.
std::string_view list_context(bool remote) {
  return remote ? "RemoteFileList" : "LocalFileList";
}

std::string count_text(std::string_view key, std::uint64_t count) {
  const std::string n = std::to_string(count);
  return i18n::localize(i18n::plural_key(key, count), {{"count", n}}).toStdString();
}

QWidget* separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  line->setEnabled(false);
  return line;
}

// The line of controls of a toolbar row.
QHBoxLayout* toolbar_line(QWidget* row, std::string_view id) {
  ui::set_element_id(row, id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(8, 4, 8, 4);
  line->setSpacing(4);
  return line;
}

CursorMotion motion_of(app::Movement m) {
  switch (m) {
    case app::Movement::Up: return CursorMotion::Previous;
    case app::Movement::Down: return CursorMotion::Next;
    case app::Movement::PageUp: return CursorMotion::PageUp;
    case app::Movement::PageDown: return CursorMotion::PageDown;
    case app::Movement::Home: return CursorMotion::First;
    case app::Movement::End: return CursorMotion::Last;
  }
  return CursorMotion::Next;
}

// A folder as a read gives it: its path, its entries and, on the local side, the places
// listed beside it.
struct ReadFolder {
  std::string path;
  PackedRows rows;
  std::vector<sftp::Place> places;
};
using FolderRead = std::expected<ReadFolder, std::string>;

// Reads on the background executor, arranges the rows in the order `arranged` keeps (the
// table's), and hands the outcome to the pane if it is still there. A failed
// read's message is worded with `failure_key`, when given, whenever it is shown.
template <class Read>
void list_off_ui(FilePane* pane, std::uint64_t generation, FileRows arranged, Read read,
                 const char* failure_key = nullptr) {
  QPointer<FilePane> self(pane);
  base::Executor::shared().post(
      [self, generation, arranged = std::move(arranged), read = std::move(read), failure_key]() mutable {
        FolderRead folder = read();
        ListingOutcome outcome = std::unexpected(std::string());
        if (folder) {
          arranged.set_rows(std::move(folder->rows));
          outcome = FolderListing{std::move(folder->path), {}, std::move(arranged), std::move(folder->places)};
        } else if (failure_key) {
          outcome = std::unexpected(problem::Keyed{failure_key, std::move(folder.error())});
        } else {
          outcome = std::unexpected(std::move(folder.error()));
        }
        ui::post_to_ui([self, generation, outcome = std::move(outcome)]() mutable {
          if (self) self->apply_listing_result(generation, std::move(outcome));
        });
      });
}

// A control disabled while it has the focus hands it on to the next one (Refresh to the
// sync browsing toggle, which the next Space turns on): while the pane holds the focus, the
// keys wait on the window until the controls are enabled again.
void apply_holding_focus(shared::BusyFocus& focus, QWidget& pane, bool was_busy, bool busy,
                         const std::function<void()>& apply) {
  QWidget* window = pane.window();
  if (!was_busy && busy && pane.isAncestorOf(window->focusWidget())) return focus.hold(window, apply);
  apply();
  if (was_busy && !busy) focus.give_back();
}

}  // namespace

struct FilePane::Controls {
  NavigationRow* navigation = nullptr;
  shared::SearchSelect* path_select = nullptr;
  shared::SplitButton* bookmarks = nullptr;
  shared::IconButton* up = nullptr;
  shared::IconButton* root = nullptr;
  shared::IconButton* home = nullptr;
  shared::IconButton* refresh = nullptr;
  shared::IconButton* back = nullptr;
  shared::IconButton* forward = nullptr;
  shared::IconButton* sync = nullptr;
  shared::IconButton* hidden = nullptr;
  shared::IconButton* find = nullptr;
  QWidget* find_separator = nullptr;
  shared::IconButton* more = nullptr;
  shared::Button* transfer = nullptr;     // "upload-menu" or "download"
  shared::SplitButton* upload = nullptr;  // the local side's transfer control
  shared::Button* choose_files = nullptr;
  QWidget* transfer_separator = nullptr;
  shared::IconButton* remove = nullptr;
  shared::IconButton* rename = nullptr;
  shared::IconButton* properties = nullptr;
  shared::DropDownButton* new_entry = nullptr;
  ActionRow* actions = nullptr;
  bool hidden_shown = false;
  // The keys held on the window while the host connects, and while the transfers wait for it.
  shared::BusyFocus connecting_focus;
  shared::BusyFocus actions_focus;
};

FilePane::FilePane(app::PaneSide side, std::uint64_t explorer_id, std::string initial_path, QWidget* parent)
    : QWidget(parent),
      side_(side),
      explorer_id_(explorer_id),
      path_(initial_path),
      home_(std::move(initial_path)),
      connection_(side == app::PaneSide::Remote ? ConnectionState::Connecting : ConnectionState::Connected),
      active_(side == app::PaneSide::Remote),
      controls_(std::make_unique<Controls>()) {
  ui::set_element_id(this, remote() ? "remote-pane" : "local-pane");
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  QWidget* above_list[] = {build_navigation_row(), build_action_row(), build_path_bar()};
  for (QWidget* row : above_list) root->addWidget(row);
  root->addWidget(build_list_area(), 1);
  root->addWidget(build_status_row());
  // The window's toasts keep clear of every row above the list and of the list's column
  // titles: they would cover their buttons, path segments and sort switches as they show.
  for (QWidget* row : above_list) shared::mark_toast_bar(row, shared::ToastBar::Top);
  shared::mark_toast_bar(table_->horizontalHeader(), shared::ToastBar::Top);
  keep_keys_on_toolbar_clicks();
  build_timers();
  setFocusProxy(table_);
  retranslate();
  // The header may have taken its font while it was built, before the pane watched it.
  widen_to_titles();
  apply_listing_rows();
}

FilePane::~FilePane() = default;

// --- building ------------------------------------------------------------------------

// A click on a toolbar button leaves the keys where they were, in the list: what the button
// starts may disable it (Refresh while the host connects), and the toolkit would then hand
// its focus on to a neighbour, where the next key would land. Tab still reaches each one.
void FilePane::keep_keys_on_toolbar_clicks() {
  for (QWidget* row : {static_cast<QWidget*>(controls_->navigation), static_cast<QWidget*>(controls_->actions)})
    for (auto* button : row->findChildren<QAbstractButton*>())
      if (button->focusPolicy() & Qt::ClickFocus) button->setFocusPolicy(Qt::TabFocus);
}

shared::IconButton* FilePane::add_command_button(QHBoxLayout* line, std::string_view id, std::string_view icon,
                                                 app::ExplorerCommandKind kind) {
  auto* b = new shared::IconButton(id, icon, {}, line->parentWidget());
  b->on_click([this, kind] { send(command(kind)); });
  line->addWidget(b);
  return b;
}

// The first toolbar row: the folder chooser, the bookmarks, the ways to other folders and
// the view's switches, the ones that find no room folded into "more".
QWidget* FilePane::build_navigation_row() {
  auto& c = *controls_;
  auto* row = new NavigationRow(this);
  c.navigation = row;
  QHBoxLayout* line = toolbar_line(row, "pane-toolbar");
  c.path_select = build_path_select(row);
  line->addWidget(c.path_select, 1);
  row->set_yielding(c.path_select, [this](shared::Menu& menu) { offer_path_choices(menu); });
  c.bookmarks = build_bookmarks_button(row);
  line->addWidget(c.bookmarks);
  c.up = add_command_button(line, "up", "icons/folder-up.svg", K::ParentFolder);
  c.root = add_command_button(line, "root", "icons/folder-root.svg", K::RootFolder);
  c.home = add_command_button(line, "home", "icons/house.svg", K::HomeFolder);
  c.refresh = add_command_button(line, "refresh", "icons/refresh-cw.svg", K::Refresh);
  QWidget* navigation_separator = separator(row);
  line->addWidget(navigation_separator);
  c.back = add_command_button(line, "back", "icons/arrow-left.svg", K::Back);
  c.forward = add_command_button(line, "forward", "icons/arrow-right.svg", K::Forward);
  c.sync = build_sync_button(row);
  line->addWidget(c.sync);
  QWidget* sync_separator = separator(row);
  line->addWidget(sync_separator);
  c.hidden = build_hidden_button(row);
  line->addWidget(c.hidden);
  c.find_separator = separator(row);
  line->addWidget(c.find_separator);
  c.find = add_command_button(line, "find-files", "icons/search.svg", K::FindFiles);
  c.more = new shared::IconButton("pane-overflow", "icons/ellipsis.svg", i18n::localize("explorer.toolbar.more"), row);
  line->addWidget(c.more);
  row->set_overflow(c.more, {c.up, c.root, c.home, c.refresh, navigation_separator, c.back, c.forward, c.sync,
                             sync_separator, c.hidden, c.find_separator, c.find});
  line->addStretch(1);
  return row;
}

// The folder chooser: a folder picked from its list, or one typed in full, is gone to.
shared::SearchSelect* FilePane::build_path_select(QWidget* row) {
  auto* select = new shared::SearchSelect(
      "path-select", i18n::localize(remote() ? "explorer.directory_select.remote" : "explorer.directory_select.local"),
      i18n::localize("explorer.directory_select.search"), row);
  select->on_change([this](int item) { go_to_choice(item); });
  // A folder typed in full goes there, whether or not the list holds it.
  select->on_typed([this](const QString& typed) {
    const std::string text = typed.toStdString();
    if (!text.starts_with('/') && !text.starts_with('~')) return false;
    auto cmd = command(K::GoTo);
    cmd.path = resolve_pane_path(text, path_, home_, remote());
    send(cmd);
    return true;
  });
  // Before the pane has a folder, the placeholder is the only text it shows, so it is never
  // cut short.
  select->set_least_by_placeholder();
  select->setMaximumWidth(shared::kit_style().px(22));
  return select;
}

void FilePane::go_to_choice(int item) {
  if (item < 0 || static_cast<std::size_t>(item) >= choice_paths_.size()) return;
  const std::string& chosen = choice_paths_[static_cast<std::size_t>(item)];
  if (chosen == path_) return;
  auto cmd = command(K::GoTo);
  cmd.path = chosen;
  send(cmd);
}

// While the row has no room for the folder chooser, the overflow menu offers its choices,
// under the chooser's own headings.
void FilePane::offer_path_choices(shared::Menu& menu) {
  const shared::SearchSelect& select = *controls_->path_select;
  const std::size_t ancestors = path_ancestors(path_, remote()).size();
  const auto& items = select.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i == 0 && ancestors > 0) menu.add_heading(i18n::localize("explorer.directory_select.current"));
    if (i == ancestors) menu.add_heading(i18n::localize("explorer.directory_select.places"));
    const int item = static_cast<int>(i);
    QAction* entry = menu.add_check_item("overflow-folder-" + std::to_string(i), items[i], select.selected() == item,
                                         [this, item] { go_to_choice(item); });
    entry->setEnabled(select.isEnabled());
  }
}

shared::SplitButton* FilePane::build_bookmarks_button(QWidget* row) {
  auto* bookmarks = new shared::SplitButton("bookmarks-menu", "bookmarks", {}, "icons/bookmark.svg", row);
  bookmarks->main()->setToolTip(i18n::localize("explorer.command.open_directory"));
  bookmarks->main()->setAccessibleName(i18n::localize("explorer.command.open_directory"));
  bookmarks->on_click([this] { send(command(K::OpenFolderOrBookmark)); });
  bookmarks->set_menu([this](shared::Menu& menu) {
    if (bookmarks_menu) bookmarks_menu(menu);
    if (menu.actions().isEmpty())
      menu.add_item(
          "bookmarks-none", i18n::localize("explorer.bookmarks.none"), [] {}, false);
  });
  return bookmarks;
}

shared::IconButton* FilePane::build_sync_button(QWidget* row) {
  auto* sync =
      new shared::IconButton("sync-browsing", "icons/link.svg", i18n::localize("explorer.sync_browsing.turn_on"), row);
  sync->setAccessibleName(i18n::localize("explorer.sync_browsing.name"));
  sync->setCheckable(true);
  sync->on_click([this] {
    auto cmd = command(K::SetSyncBrowsing);
    cmd.on = !sync_toggle_.value_or(false);
    send(cmd);
  });
  return sync;
}

// Hidden files are a setting of the side, flipped by the workspace for every pane of it.
shared::IconButton* FilePane::build_hidden_button(QWidget* row) {
  auto* hidden = new shared::IconButton("hidden-files", "icons/eye-off.svg",
                                        i18n::localize("explorer.command.show_hidden_files"), row);
  hidden->on_click([this] {
    ui::dispatch_action(this, app::action_value(app::ActionId::ToggleHiddenFiles, app::PaneSideChoice{side_}));
  });
  return hidden;
}

// The second toolbar row: the transfers, then what changes the selected entries or makes
// new ones.
QWidget* FilePane::build_action_row() {
  auto& c = *controls_;
  auto* row = new ActionRow(this);
  c.actions = row;
  QHBoxLayout* line = toolbar_line(row, "pane-actions");
  build_transfer_buttons(row, line);
  c.transfer_separator = separator(row);
  line->addWidget(c.transfer_separator);
  c.remove = add_command_button(line, "delete", "icons/trash.svg", K::Delete);
  c.rename = add_command_button(line, "rename", "icons/square-pen.svg", K::Rename);
  c.properties = add_command_button(line, "properties", "icons/info.svg", K::Properties);
  line->addWidget(separator(row));
  c.new_entry = new shared::DropDownButton("new", i18n::localize("explorer.command.new"), "icons/folder-plus.svg", row);
  c.new_entry->set_menu([this](shared::Menu& menu) { add_new_items(menu); });
  line->addWidget(c.new_entry);
  row->add_labelled(c.new_entry->button(), i18n::localize("explorer.command.new"));
  line->addStretch(1);
  return row;
}

// Choosing files to upload, and the side's transfer of the selection: a download on the
// remote side, an upload (with the choice of files beside it) on the local side.
void FilePane::build_transfer_buttons(ActionRow* row, QHBoxLayout* line) {
  auto& c = *controls_;
  c.choose_files =
      new shared::Button("choose-files", i18n::localize("explorer.command.upload"), shared::ButtonVariant::Ghost, row);
  c.choose_files->set_icon("icons/upload.svg");
  c.choose_files->setToolTip(i18n::localize("explorer.toolbar.choose_files"));
  c.choose_files->on_click([this] { send(command(K::ChooseUpload)); });
  line->addWidget(c.choose_files);
  if (remote()) {
    c.transfer =
        new shared::Button("download", i18n::localize("explorer.command.download"), shared::ButtonVariant::Ghost, row);
    c.transfer->set_icon("icons/download.svg");
    c.transfer->setToolTip(i18n::localize("explorer.toolbar.download_tip"));
    line->addWidget(c.transfer);
  } else {
    c.upload = new shared::SplitButton("upload-menu", "upload", i18n::localize("explorer.command.upload"),
                                       "icons/upload.svg", row);
    c.transfer = c.upload->main();
    c.transfer->setToolTip(i18n::localize("explorer.toolbar.upload_tip"));
    c.upload->arrow()->setToolTip(i18n::localize("explorer.toolbar.choose_files"));
    c.upload->set_menu([this](shared::Menu& menu) {
      menu.add_item("choose-files-item", i18n::localize("explorer.toolbar.choose_files"),
                    [this] { send(command(K::ChooseUpload)); });
    });
    line->addWidget(c.upload);
  }
  c.transfer->on_click([this] { send(command(K::Transfer)); });
  row->add_labelled(c.choose_files, i18n::localize("explorer.command.upload"));
  row->add_labelled(c.transfer, i18n::localize(remote() ? "explorer.command.download" : "explorer.command.upload"));
}

QWidget* FilePane::build_path_bar() {
  path_bar_ = new PathBar(remote(), this);
  path_bar_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(path_bar_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { show_path_menu(path_bar_->mapToGlobal(p)); });
  path_bar_->on_choose = [this](const std::string& target) {
    auto c = command(K::GoTo);
    c.path = target;
    send(c);
  };
  path_bar_->on_open_directory = [this] { send(command(K::OpenFolderOrBookmark)); };
  return path_bar_;
}

// The list: the table of the folder's rows, with the text shown when it has none and the
// marquee drawn over it.
QWidget* FilePane::build_list_area() {
  list_area_ = new QWidget(this);
  ui::set_element_id(list_area_, "file-list");
  ui::set_key_context(list_area_, list_context(remote()));
  // Only the list takes drops: over the toolbar, the path bar or the status row a drag
  // shows that it cannot be dropped.
  list_area_->setAcceptDrops(true);
  auto* list_layout = new QVBoxLayout(list_area_);
  list_layout->setContentsMargins(0, 0, 0, 0);
  list_layout->addWidget(build_table());
  wire_header();
  // The pane reads the list's pointer, keys and drags before the table does.
  table_->viewport()->installEventFilter(this);
  table_->installEventFilter(this);
  table_->horizontalHeader()->installEventFilter(this);
  list_area_->installEventFilter(this);
  build_placeholder();
  build_marquee();
  return list_area_;
}

// The table draws the listing's rows; the pane itself handles their selection and drags.
QWidget* FilePane::build_table() {
  listing_ = new FileListing(remote(), this);
  table_ = new shared::DataTable(remote() ? "remote-file-table" : "local-file-table", list_area_);
  ui::set_key_context(table_, "DataTable");
  table_->setItemDelegate(new RowDelegate(table_));
  table_->set_row_hover(false);
  table_->setModel(listing_);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setDragDropMode(QAbstractItemView::NoDragDrop);
  table_->setAcceptDrops(false);
  table_->viewport()->setAcceptDrops(false);
  auto* header = table_->horizontalHeader();
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  header->setMinimumSectionSize(kMinColumnWidth);
  header->setMaximumSectionSize(kMaxColumnWidth);
  apply_column_widths();
  return table_;
}

// The header's sections take the listing's widths. They are read first: each resize stores
// the header's widths back into the listing, and would overwrite those not yet applied.
void FilePane::apply_column_widths() {
  std::vector<int> widths;
  for (const Column& c : listing_->columns()) widths.push_back(c.width);
  for (std::size_t i = 0; i < widths.size(); ++i)
    table_->horizontalHeader()->resizeSection(static_cast<int>(i), widths[i]);
}

// A column dragged to another place: the listing holds the columns in the order shown, so
// the header's own move is undone and the listing's columns move instead; the width and the
// sort go with the column.
void FilePane::move_column(int from, int to) {
  auto* header = table_->horizontalHeader();
  {
    const QSignalBlocker quiet(header);
    header->moveSection(to, from);
  }
  listing_->move_column(from, to);
  apply_column_widths();
  refresh_sort_indicator();
}

// A header click sorts, a drag moves the column, its menu is the size column's, and the
// widths are kept.
void FilePane::wire_header() {
  auto* header = table_->horizontalHeader();
  connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
    listing_->toggle_column_sort(logical);
    refresh_sort_indicator();
  });
  connect(header, &QHeaderView::sectionMoved, this, [this](int, int from, int to) { move_column(from, to); });
  connect(header, &QHeaderView::customContextMenuRequested, this,
          [this, header](const QPoint& p) { show_header_menu(header->mapToGlobal(p), header->logicalIndexAt(p)); });
  connect(header, &QHeaderView::sectionResized, this, [this](int, int, int) {
    std::vector<int> widths;
    for (int i = 0; i < listing_->columnCount(); ++i) widths.push_back(table_->horizontalHeader()->sectionSize(i));
    listing_->store_column_widths(widths);
  });
}

void FilePane::build_placeholder() {
  placeholder_ = new QLabel(table_->viewport());
  ui::set_element_id(placeholder_, "list-placeholder");
  placeholder_->setAlignment(Qt::AlignCenter);
  placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
  shared::set_tone(placeholder_, "muted");
  shared::set_text_size(placeholder_, "small");
}

// Made after the placeholder, so that its rectangle is drawn over it.
void FilePane::build_marquee() {
  marquee_ = new Marquee(table_, [this](const MarqueeRows& rows) {
    if (!press_) return;
    select_row_range(selection_, press_->base.selected.empty() ? nullptr : &press_->base, rows.range, rows.pointer_row,
                     row_names());
    apply_listing_rows();
  });
}

// The status line, with a Files tool's Follow switch beside it.
QWidget* FilePane::build_status_row() {
  status_ = new StatusLine(this);
  ui::set_element_id(status_, "pane-status");
  status_->setContentsMargins(8, 2, 8, 2);
  shared::set_tone(status_, "muted");
  shared::set_text_size(status_, "small");
  status_->setTextFormat(Qt::PlainText);
  auto* status_row = new QWidget(this);
  auto* status_line = new QHBoxLayout(status_row);
  status_line->setContentsMargins(0, 0, 8, 0);
  status_line->addWidget(status_, 1);
  // A Files tool's Follow switch: the handler of its action sets what it shows.
  follow_ = new shared::Checkbox("follow-terminal", i18n::localize("explorer.follow.label"), status_row);
  follow_->setToolTip(i18n::localize("explorer.follow.tooltip"));
  follow_->on_toggle([this](bool) {
    const QSignalBlocker quiet(follow_);
    follow_->setChecked(follow_toggle_.value_or(false));
    ui::dispatch_action(
        this, ui::ActionValue(app::make_action(app::ActionId::ToggleDirectoryFollow, app::RecordId{explorer_id_})));
  });
  follow_->hide();
  status_line->addWidget(follow_);
  return status_row;
}

// A load shows that it reads, and an open that it opens, only once it has taken a while.
void FilePane::build_timers() {
  reading_timer_ = new QTimer(this);
  reading_timer_->setSingleShot(true);
  connect(reading_timer_, &QTimer::timeout, this, [this] {
    if (!loading_) return;
    reading_shown_ = true;
    apply_listing_rows();
  });
  opening_timer_ = new QTimer(this);
  opening_timer_->setSingleShot(true);
  opening_timer_->setInterval(300);
  connect(opening_timer_, &QTimer::timeout, this, [this] {
    opening_shown_ = opening_pending_;
    refresh_status();
  });
}

void FilePane::retranslate() {
  auto& c = *controls_;
  using i18n::localize;
  c.path_select->set_placeholders(
      localize(remote() ? "explorer.directory_select.remote" : "explorer.directory_select.local"),
      localize("explorer.directory_select.search"));
  // The name alone is the accessible label; the tooltip adds the list's key for the command.
  const struct {
    QWidget* widget;
    std::string_view key;
    std::optional<K> kind;
  } tips[] = {
      {c.bookmarks->main(), "explorer.command.open_directory", K::OpenFolderOrBookmark},
      {c.up, "explorer.command.up", K::ParentFolder},
      {c.root, "explorer.command.root", K::RootFolder},
      {c.home, "explorer.command.home", K::HomeFolder},
      {c.refresh, "explorer.command.refresh", K::Refresh},
      {c.back, "explorer.command.back", K::Back},
      {c.forward, "explorer.command.forward", K::Forward},
      {c.find, "explorer.command.find_files", K::FindFiles},
      {c.remove, "common.delete", K::Delete},
      {c.rename, "explorer.command.rename", K::Rename},
      {c.properties, "explorer.command.properties", K::Properties},
      {c.more, "explorer.toolbar.more", std::nullopt},
  };
  for (const auto& tip : tips) {
    const QString text = localize(tip.key);
    tip.widget->setToolTip(tip.kind ? with_binding(text, shortcut(*tip.kind)) : text);
    tip.widget->setAccessibleName(text);
  }
  c.sync->setAccessibleName(localize("explorer.sync_browsing.name"));
  const QString upload = localize("explorer.command.upload");
  const QString transfer = localize(remote() ? "explorer.command.download" : "explorer.command.upload");
  c.choose_files->set_label(upload);
  c.choose_files->setToolTip(localize("explorer.toolbar.choose_files"));
  c.transfer->set_label(transfer);
  c.transfer->setToolTip(with_binding(
      localize(remote() ? "explorer.toolbar.download_tip" : "explorer.toolbar.upload_tip"), shortcut(K::Transfer)));
  if (c.upload) c.upload->arrow()->setToolTip(localize("explorer.toolbar.choose_files"));
  c.actions->relabel(c.choose_files, upload);
  c.actions->relabel(c.transfer, transfer);
  c.new_entry->button()->set_label(localize("explorer.command.new"));
  c.actions->relabel(c.new_entry->button(), localize("explorer.command.new"));
  follow_->set_label(localize("explorer.follow.label"));
  follow_->setToolTip(localize("explorer.follow.tooltip"));
}

void FilePane::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    retranslate();
    refresh_path_choices();
    retitle();
  }
  QWidget::changeEvent(event);
}

// The text with the keystroke that the list binds to `action`, as its tooltip shows it.
QString FilePane::with_binding(const QString& text, const ui::ActionValue& action) const {
  return app::shortcuts::tooltip_with_binding(text, action, list_context(remote()));
}

ui::ActionValue FilePane::shortcut(K kind) const {
  return app::action_value(app::ActionId::ExplorerShortcut, command(kind));
}

app::ExplorerCommand FilePane::command(K kind) const {
  app::ExplorerCommand c;
  c.kind = kind;
  c.side = side_;
  return c;
}

void FilePane::send(app::ExplorerCommand c) {
  app::ExplorerActionPayload payload;
  payload.tab = explorer_id_;
  payload.command = std::move(c);
  ui::dispatch_action(this, app::action_value(app::ActionId::ExplorerAction, std::move(payload)));
}

// --- loads -------------------------------------------------------------------------

std::uint64_t FilePane::begin_load(NavigationKind kind) {
  ++generation_;
  // A folder read again most often has as many rows as before, so room for them is made at
  // once.
  const PackedRows& shown = listing_->rows().all();
  incoming_ = kind == NavigationKind::Reload ? ListingRows(shown.size(), shown.name_bytes()) : ListingRows();
  listing_->drop_rebuildable();
  pending_load_ = PendingLoad{kind, path_};
  loading_ = true;
  // The last failure is about a folder no longer being asked for.
  const bool had_error = error_.has_value();
  error_.reset();
  reading_shown_ = false;
  reading_timer_->start(kReadingDelayMs);
  apply_listing_rows();
  if (had_error && on_event) on_event(PaneEvent::ErrorChanged);
  return generation_;
}

void FilePane::apply_listing_result(std::uint64_t generation, ListingOutcome outcome) {
  if (generation != generation_ || !loading_) return;
  loading_ = false;
  incoming_ = {};
  reading_shown_ = false;
  reading_timer_->stop();
  const PendingLoad pending = pending_load_.value_or(PendingLoad{});
  pending_load_.reset();
  if (!outcome) {
    error_ = std::move(outcome.error());
    apply_listing_rows();
    if (on_event) on_event(PaneEvent::LoadFailed);
    return;
  }
  const bool had_error = error_.has_value();
  error_.reset();
  history_.record(pending.kind, pending.from, outcome->path);
  const bool same_folder = outcome->path == path_;
  path_ = std::move(outcome->path);
  if (!remote()) places_ = std::move(outcome->places);
  // The same names read again, in the same view, show every selected name still.
  bool same_names = false;
  if (outcome->arranged)
    same_names = listing_->take_rows(std::move(*outcome->arranged));
  else
    listing_->set_rows(std::move(outcome->rows));
  // Names kept from another folder would point a Delete at this folder's namesakes; and
  // another folder shows from its top left corner, not at the last one's scroll.
  if (!same_folder) {
    selection_ = {};
    table_->scrollToTop();
    table_->horizontalScrollBar()->setValue(table_->horizontalScrollBar()->minimum());
  } else if (!selection_.empty() && !same_names)
    retain_shown();
  if (pending_selection_) {
    update_selection(selection_, *pending_selection_, SelectMode::Plain, row_names());
    pending_selection_.reset();
  }
  loaded_once_ = true;
  path_bar_->set_path(path_);
  refresh_path_choices();
  apply_listing_rows();
  reveal_cursor();
  if (had_error && on_event) on_event(PaneEvent::ErrorChanged);
  if (on_event) on_event(PaneEvent::Loaded);
}

void FilePane::set_failure(std::optional<PaneProblem> problem) {
  ++generation_;
  incoming_ = {};
  pending_load_.reset();
  pending_selection_.reset();
  loading_ = false;
  reading_shown_ = false;
  reading_timer_->stop();
  const std::optional<std::string> before = error();
  error_ = std::move(problem);
  const bool changed = error() != before;
  apply_listing_rows();
  if (changed && on_event) on_event(PaneEvent::ErrorChanged);
}

void FilePane::take_listing(std::uint64_t generation, std::string path, std::vector<ssh::sftp::RemoteEntry> entries) {
  if (generation != generation_ || !loading_) return;
  list_off_ui(this, generation, listing_->rows().empty_like(),
              [path = std::move(path), parts = std::exchange(incoming_, {}),
               entries = std::move(entries)]() mutable -> FolderRead {
                // The entries become rows before the rows are arranged, not after.
                PackedRows rows = parts.finish(path, std::move(entries));
                return ReadFolder{std::move(path), std::move(rows), {}};
              });
}

void FilePane::take_listing_part(std::uint64_t generation, std::vector<ssh::sftp::RemoteEntry> entries) {
  if (generation != generation_ || !loading_) return;
  incoming_.add(std::move(entries));
}

std::uint64_t FilePane::spawn_listing_load(std::string path, NavigationKind kind,
                                           std::shared_ptr<const sftp::LocalFileSystem> files) {
  const std::uint64_t generation = begin_load(kind);
  list_off_ui(
      this, generation, listing_->rows().empty_like(),
      [path = std::move(path), files = std::move(files)]() -> FolderRead {
        auto listed = files->list_local_folder(path);
        if (!listed) return std::unexpected(listed.error().message);
        PackedRows rows = listing_rows(listed->path, std::move(listed->entries));
        return ReadFolder{std::move(listed->path), std::move(rows), files->local_places()};
      },
      "explorer.list.read_failed");
  return generation;
}

// --- selection -----------------------------------------------------------------------

RowKeys FilePane::row_names() const {
  return listing_->rows().visible_names();
}

void FilePane::retain_shown() {
  if (selection_.empty()) return;
  const FileRows& rows = listing_->rows();
  retain_if_shown(selection_, [&](std::string_view name) { return rows.shows(name); });
}

void FilePane::select_all() {
  explorer::select_all(selection_, row_names());
  apply_listing_rows();
}

std::pair<int, int> FilePane::rows_in_view() const {
  const int rows = listing_->rowCount();
  const int start = table_->rowAt(0);
  if (rows == 0 || start < 0) return {0, 0};
  const int last = table_->rowAt(table_->viewport()->height() - 1);
  return {start, last < 0 ? rows : last + 1};
}

void FilePane::move_cursor(app::Movement movement, bool extend) {
  const auto [start, end] = rows_in_view();
  const auto page = static_cast<std::size_t>(std::max(1, end - start));
  if (!explorer::move_cursor(selection_, motion_of(movement), page, extend, row_names())) return;
  apply_listing_rows();
  reveal_cursor();
}

void FilePane::toggle_cursor_selection() {
  if (!selection_.cursor) return;
  update_selection(selection_, *selection_.cursor, SelectMode::Toggle, row_names());
  apply_listing_rows();
}

void FilePane::click_row(const std::string& name, SelectMode mode) {
  update_selection(selection_, name, mode, row_names());
  apply_listing_rows();
}

void FilePane::clear_selection() {
  if (selection_.empty()) return;
  selection_ = {};
  apply_listing_rows();
}

// A cursor row above the view becomes its top row; one at or past the view's last row
// (even a row cut off at the bottom) becomes its second-to-last, so that the row below it
// shows what comes next.
void FilePane::reveal_cursor() {
  if (!selection_.cursor) return;
  const auto found = listing_->rows().visible_index(*selection_.cursor);
  if (!found) return;
  const int i = static_cast<int>(*found);
  const auto [start, end] = rows_in_view();
  int top = i;
  if (start < end && i >= start) {
    if (i + 1 < end) return;
    top = std::max(0, i - (end - start) + 2);
  }
  table_->scrollTo(listing_->index(top, 0), QAbstractItemView::PositionAtTop);
}

// --- queries -------------------------------------------------------------------------

std::vector<std::string> FilePane::selected_names() const {
  // The rows in display order, copying only the selected names.
  std::vector<std::string> out;
  if (selection_.selected.empty()) return out;
  const FileRows& rows = listing_->rows();
  for (std::size_t i = 0; i < rows.visible_count(); ++i)
    if (selection_.selected.contains(rows.visible_name(i))) out.emplace_back(rows.visible_name(i));
  return out;
}

std::size_t FilePane::selected_count() const {
  // Only rows shown get selected, and what the rows no longer show is dropped with them.
  return selection_.selected.size();
}

std::string FilePane::entry_path(const FileEntry& entry) const {
  return join_pane_path(path_, entry.name, remote());
}

std::vector<std::string> FilePane::selected_paths() const {
  std::vector<std::string> out;
  for (const auto& name : selected_names()) out.push_back(join_pane_path(path_, name, remote()));
  return out;
}

std::optional<FileEntry> FilePane::cursor_entry() const {
  if (!selection_.cursor) return std::nullopt;
  const auto i = listing_->rows().visible_index(*selection_.cursor);
  return i ? std::optional(listing_->rows().visible(*i)) : std::nullopt;
}

std::optional<std::string> FilePane::error() const {
  if (!error_) return std::nullopt;
  return error_->text();
}

std::optional<std::string> FilePane::parent_target() const {
  const std::string parent = parent_path(path_);
  if (parent.empty() || parent == path_) return std::nullopt;
  return parent;
}

// --- flags ---------------------------------------------------------------------------

void FilePane::set_connection(ConnectionState state) {
  const bool was_connecting = connection_ == ConnectionState::Connecting;
  connection_ = state;
  apply_holding_focus(controls_->connecting_focus, *this, was_connecting, state == ConnectionState::Connecting,
                      [this] { apply_listing_rows(); });
}

void FilePane::set_operation_running(bool running) {
  operation_running_ = running;
  refresh();
}

void FilePane::set_actions_enabled(bool enabled) {
  const bool was_enabled = actions_enabled_;
  actions_enabled_ = enabled;
  apply_holding_focus(controls_->actions_focus, *this, !was_enabled, !enabled, [this] { apply_listing_rows(); });
}

void FilePane::set_features(Features features) {
  features_ = features;
  refresh();
}

bool FilePane::transfers_shown() const {
  return features_.transfers && !no_transfers_;
}

void FilePane::set_embedded(bool embedded, bool no_transfers) {
  embedded_ = embedded;
  no_transfers_ = no_transfers;
  if (embedded) {
    listing_->use_compact_columns();
    apply_column_widths();
    widen_to_titles();
  }
  refresh();
}

void FilePane::set_sync_toggle(std::optional<bool> on) {
  sync_toggle_ = on;
  refresh();
}

void FilePane::set_follow_toggle(std::optional<bool> on) {
  follow_toggle_ = on;
  const QSignalBlocker quiet(follow_);
  follow_->setChecked(on.value_or(false));
  follow_->setVisible(on.has_value());
}

void FilePane::set_home(std::string home) {
  home_ = std::move(home);
  refresh();
}

void FilePane::set_show_hidden(bool show) {
  controls_->hidden_shown = show;
  if (listing_->set_show_hidden(show)) retain_shown();
  apply_listing_rows();
}

bool FilePane::hidden_shown() const {
  return controls_->hidden_shown;
}

void FilePane::set_size_format(app::FileSizeFormat format) {
  listing_->set_size_format(format);
}

void FilePane::set_icon_style(FileIconStyle style) {
  listing_->set_icon_style(style);
}

void FilePane::set_active(bool active) {
  active_ = active;
  path_bar_->setProperty("active", active);
}

void FilePane::retitle() {
  listing_->retitle_columns();
  widen_to_titles();
  refresh();
}

// A column starts no narrower than its title ("Permissions" is wider than its column in
// the header's font), nor than its width grown with the font (the widths are made for a
// 14 px font, and at a larger one a size or a type would not fit), and widens again when the
// title's language or the font changes; by hand it may still be made narrower.
void FilePane::widen_to_titles() {
  QHeaderView* header = table_->horizontalHeader();
  const auto& kit = shared::kit_style();
  // What a cell holds between its paddings grows as the list's font draws wider than at
  // 14 px (as measured: a font does not draw exactly in proportion to its size); the paddings
  // are the font's.
  const double padding = 2 * kCellPaddingRem * kColumnWidthsFont;
  QFont at_14 = table_->font();
  at_14.setPixelSize(static_cast<int>(kColumnWidthsFont));
  const QString sample = QStringLiteral("0123456789,. KB MB GB File Folder");
  const double scale = std::max(kit.rem / kColumnWidthsFont, QFontMetricsF(table_->font()).horizontalAdvance(sample) /
                                                                 QFontMetricsF(at_14).horizontalAdvance(sample));
  for (int i = 0; i < header->count() && i < listing_->columnCount(); ++i) {
    const int starting = listing_->starting_width(listing_->columns()[static_cast<std::size_t>(i)].key);
    const int grown = 2 * kit.px(kCellPaddingRem) + int(std::ceil((starting - padding) * scale));
    const int needed = std::max(header->sectionSizeHint(i), grown);
    if (header->sectionSize(i) < needed) header->resizeSection(i, needed);
  }
  fit_name_to_view();
}

// Where the columns run past the list's edge, the name gives up its room first, so that the other columns show their titles and values whole.
void FilePane::fit_name_to_view() {
  QHeaderView* header = table_->horizontalHeader();
  int name = -1;
  int others = 0;
  for (int i = 0; i < header->count() && i < listing_->columnCount(); ++i) {
    if (listing_->columns()[static_cast<std::size_t>(i)].key == "name") {
      name = i;
    } else if (!header->isSectionHidden(i)) {
      // The stretched last column asks for its title and its starting width.
      const bool last = header->visualIndex(i) == header->count() - 1;
      const int asked = std::max(header->sectionSizeHint(i),
                                 listing_->starting_width(listing_->columns()[static_cast<std::size_t>(i)].key));
      others += last ? asked : header->sectionSize(i);
    }
  }
  if (name < 0) return;
  // It keeps room for a short name beside its icon, half its starting width.
  const int least = std::max(header->sectionSizeHint(name), listing_->starting_width("name") / 2);
  const int room = std::max(table_->viewport()->width() - others, least);
  if (header->sectionSize(name) > room) header->resizeSection(name, room);
}

// --- drawing -------------------------------------------------------------------------

void FilePane::apply_listing_rows() {
  ListingContext context;
  context.path = path_;
  context.selection = shared_selection_;
  context.actions_enabled = actions_enabled_;
  LoadFlags flags;
  flags.connection = connection_;
  flags.loading = loading_;
  flags.reading_shown = reading_shown_;
  flags.loaded_once = loaded_once_;
  flags.failed = error_.has_value();
  flags.hides_some = listing_->rows().hides_some();
  context.status = listing_status(flags);
  listing_->set_context(std::move(context));
  refresh();
}

void FilePane::refresh_placeholder() {
  static constexpr const char* kTexts[] = {"explorer.list.connecting",    "explorer.list.reading",
                                           "explorer.list.only_hidden",   "explorer.list.empty",
                                           "explorer.list.not_connected", "explorer.list.unreadable"};
  const bool empty = listing_->rowCount() == 0;
  placeholder_->setText(i18n::localize(kTexts[static_cast<int>(listing_->context().status)]));
  placeholder_->setGeometry(table_->viewport()->rect());
  placeholder_->setVisible(empty);
}

void FilePane::refresh_status() {
  std::uint64_t items = 0;
  for (std::size_t i = 0; i < listing_->rows().visible_count(); ++i)
    if (listing_->rows().visible_name(i) != "..") ++items;
  std::string text = count_text("explorer.status.items", items);
  const auto hidden = listing_->rows().all().size() - listing_->rows().visible_count();
  if (hidden > 0) text += " · " + count_text("explorer.status.hidden", hidden);
  const auto selected = selected_count();
  if (selected > 0) text += " · " + count_text("explorer.status.selected", selected);
  // What is under way wins over the counts: connecting, then a file opening, then a read.
  if (reading_shown_) text = i18n::localize("explorer.list.reading").toStdString();
  if (opening_shown_) text = i18n::localize("explorer.status.opening", {{"name", *opening_shown_}}).toStdString();
  if (remote() && connection_ == ConnectionState::Connecting)
    text = i18n::localize("explorer.list.connecting").toStdString();
  // A load error is the status only of an embedded pane, whose list shows nothing else
  // about it; the others say it where the list stands.
  const bool failed = embedded_ && error_;
  if (failed) text = shown_text(error_->text());
  shared::set_tone(status_, failed ? "danger" : "muted");
  status_->setWordWrap(failed);
  status_->setText(QString::fromUtf8(text));
}

void FilePane::schedule_opening(std::string name) {
  clear_opening();
  opening_pending_ = std::move(name);
  opening_timer_->start();
}

void FilePane::clear_opening() {
  opening_timer_->stop();
  if (!std::exchange(opening_shown_, std::nullopt)) return;
  refresh_status();
}

void FilePane::refresh_sort_indicator() {
  auto* header = table_->horizontalHeader();
  const auto column = listing_->sort_column();
  header->setSortIndicatorShown(column.has_value());
  if (column)
    header->setSortIndicator(*column, listing_->rows().sort().direction == SortDirection::Ascending
                                          ? Qt::AscendingOrder
                                          : Qt::DescendingOrder);
}

// The current folder with its ancestors, then the places of this computer.
void FilePane::refresh_path_choices() {
  const std::string icon = remote() ? "icons/server.svg" : "icons/hard-drive.svg";
  shared::SearchSelectGroup current{i18n::localize("explorer.directory_select.current"), {}, {}};
  shared::SearchSelectGroup places{i18n::localize("explorer.directory_select.places"), {}, {}};
  choice_paths_.clear();
  std::optional<int> selected;
  for (const auto& a : path_ancestors(path_, remote())) {
    if (a.path == path_ && !selected) selected = static_cast<int>(choice_paths_.size());
    current.items.push_back(QString::fromUtf8(shown_text(a.label)));
    current.icons.push_back(icon);
    choice_paths_.push_back(a.path);
  }
  for (const auto& place : places_) {
    places.items.push_back(QString::fromUtf8(shown_text(sftp::place_label(place))));
    places.icons.push_back(icon);
    choice_paths_.push_back(place.path.native());
  }
  controls_->path_select->set_groups({std::move(current), std::move(places)}, selected);
}

void FilePane::refresh() {
  auto& c = *controls_;
  c.navigation->set_wanted(!embedded_);
  c.path_select->setEnabled(connection_ != ConnectionState::Connecting);
  const bool connecting = connection_ == ConnectionState::Connecting;
  const bool can_up = parent_target().has_value();
  const auto selected = selected_count();
  c.bookmarks->setVisible(!no_transfers_);
  c.bookmarks->setEnabled(!connecting);
  c.up->setEnabled(!connecting && can_up);
  c.root->setEnabled(!connecting && can_up);
  c.home->setEnabled(!connecting && !home_.empty() && home_ != path_);
  // While the connection is lost Refresh stays offered: the explorer then says so.
  c.refresh->setEnabled(!connecting);
  c.back->setEnabled(!connecting && history_.can_go_back());
  c.forward->setEnabled(!connecting && history_.can_go_forward());
  c.navigation->set_offered(c.sync, sync_toggle_.has_value());
  c.sync->setChecked(sync_toggle_.value_or(false));
  c.sync->setToolTip(app::shortcuts::tooltip_with_binding(
      i18n::localize(sync_toggle_.value_or(false) ? "explorer.sync_browsing.turn_off"
                                                  : "explorer.sync_browsing.turn_on"),
      app::action_value(app::ActionId::ToggleFrontSyncBrowsing)));
  c.hidden->set_icon(c.hidden_shown ? "icons/eye.svg" : "icons/eye-off.svg");
  const QString hidden_tip =
      i18n::localize(c.hidden_shown ? "explorer.toolbar.hide_hidden_files" : "explorer.command.show_hidden_files");
  c.hidden->setToolTip(
      with_binding(hidden_tip, app::action_value(app::ActionId::ToggleHiddenFiles, app::PaneSideChoice{side_})));
  c.hidden->setAccessibleName(hidden_tip);
  c.navigation->set_offered(c.find, remote() && !embedded_ && features_.find);
  c.navigation->set_offered(c.find_separator, remote() && !embedded_ && features_.find);
  c.find->setEnabled(!connecting);
  c.choose_files->setVisible(remote() && embedded_ && features_.transfers);
  c.choose_files->setEnabled(actions_enabled_);
  QWidget* transfer = c.upload ? static_cast<QWidget*>(c.upload) : c.transfer;
  transfer->setVisible(transfers_shown());
  c.transfer_separator->setVisible(transfers_shown());
  c.transfer->setEnabled(actions_enabled_ && selected > 0);
  if (c.upload) c.upload->arrow()->setEnabled(actions_enabled_);
  const bool operations = operations_allowed();
  c.remove->setEnabled(operations && selected > 0);
  c.rename->setEnabled(operations && selected == 1);
  c.properties->setEnabled(operations && selected > 0);
  c.new_entry->setEnabled(operations);
  path_bar_->setEnabled(!connecting);
  refresh_placeholder();
  refresh_status();
  table_->viewport()->update();
}

// --- menus ---------------------------------------------------------------------------

// --- pointer -------------------------------------------------------------------------

bool FilePane::eventFilter(QObject* watched, QEvent* event) {
  // The menu key and Shift+F10 open the menu of the cursor's row, or of the folder.
  if (watched == table_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
      const std::optional<FileEntry> cursor = cursor_entry();
      const bool on_row = cursor && !cursor->is_parent();
      QPoint at(table_->viewport()->width() / 3, 0);
      if (on_row)
        if (const auto i = listing_->rows().visible_index(cursor->name))
          at = table_->visualRect(listing_->index(static_cast<int>(*i), 0)).bottomLeft();
      if (on_row && !selection_.selected.contains(cursor->name)) click_row(cursor->name, SelectMode::Plain);
      show_row_menu(table_->viewport()->mapToGlobal(at), on_row);
      return true;
    }
  }
  if (watched == table_->horizontalHeader()) {
    const auto type = event->type();
    // The header takes its font from the style when it is first shown.
    if (type == QEvent::Polish || type == QEvent::FontChange || type == QEvent::StyleChange)
      QTimer::singleShot(0, this, [this] { widen_to_titles(); });
  }
  if (watched == list_area_ && handle_list_drag(event)) return true;
  if (watched == table_->viewport()) {
    if (event->type() == QEvent::Resize) {
      placeholder_->setGeometry(table_->viewport()->rect());
      fit_name_to_view();
    }
    if (handle_viewport_mouse(event)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool FilePane::handle_viewport_mouse(QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseButtonDblClick)
    return false;
  auto* me = static_cast<QMouseEvent*>(event);
  const QPoint pos = me->position().toPoint();
  // Only the name cell is the row: a press elsewhere is on the list, where a marquee starts.
  const QModelIndex index = table_->indexAt(pos);
  const bool on_name = index.isValid() && listing_->columns()[static_cast<std::size_t>(index.column())].key == "name";
  const std::optional<std::string> name =
      on_name ? std::optional(index.data(FileListing::NameRole).toString().toStdString()) : std::nullopt;
  const auto mods = me->modifiers();
  const bool shift = mods & Qt::ShiftModifier;
  const bool toggle = mods & Qt::ControlModifier;
  if (type == QEvent::MouseButtonDblClick) {
    // The second click of a pair, at once (no release may follow it): only a plain one
    // opens the row; with Shift or Control it selects, as a click does.
    press_.reset();
    if (me->button() == Qt::LeftButton && name) {
      const SelectMode mode = shift ? SelectMode::Range : (toggle ? SelectMode::Toggle : SelectMode::Plain);
      click_row(*name, mode);
      if (mode == SelectMode::Plain) send(command(K::Open));
    }
    return true;
  }
  if (type == QEvent::MouseButtonPress) {
    table_->setFocus(Qt::MouseFocusReason);
    if (me->button() == Qt::RightButton) {
      // A row of the selection keeps it whole, cursor and all: the menu is for all of it.
      if (name && *name != ".." && !selection_.selected.contains(*name)) {
        update_selection(selection_, *name, SelectMode::Plain, row_names());
        apply_listing_rows();
      }
      show_row_menu(me->globalPosition().toPoint(), name && *name != "..");
      return true;
    }
    if (me->button() != Qt::LeftButton) return true;
    press_ = Press{pos, name, false, {}};
    // A drag that no row takes draws the marquee: from the free space, from ".." and from
    // any row of the compact listing, whose rows carry no entries.
    press_->marquee = !name || *name == ".." || listing_->compact();
    if (press_->marquee) {
      marquee_->arm(pos);
      if (shift || toggle) press_->base = selection_;
    }
    if (name && *name != ".." && !shift && !toggle && !selection_.selected.contains(*name)) {
      // A press makes an unselected row the selection, so that a drag from it carries it.
      update_selection(selection_, *name, SelectMode::Plain, row_names());
      apply_listing_rows();
    }
    return true;
  }
  if (!press_) return type != QEvent::MouseMove;
  if (type == QEvent::MouseMove) {
    if (!(me->buttons() & Qt::LeftButton)) return false;
    if (press_->marquee) {
      marquee_->move(pos);
    } else if ((pos - press_->pos).manhattanLength() >= QApplication::startDragDistance()) {
      const std::string row = *press_->row;
      press_.reset();
      start_row_drag(row);
    }
    return true;
  }
  // Release: a drawn marquee has done its work; else it was a click, on a row or on the
  // free space.
  Press press = *press_;
  press_.reset();
  if (press.marquee && marquee_->finish()) return true;
  if (!press.row) {
    if (!shift && !toggle) clear_selection();
    return true;
  }
  const QPoint moved = pos - press.pos;
  if (moved.x() * moved.x() + moved.y() * moved.y() <= 4) {
    const SelectMode mode = shift ? SelectMode::Range : (toggle ? SelectMode::Toggle : SelectMode::Plain);
    click_row(*press.row, mode);
  }
  return true;
}

}  // namespace korvane::explorer::qt

#include "explorer/qt/find_window.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "app/actions/action_binding.h"
#include "base/unicode.h"
#include "explorer/formats.h"
#include "explorer/pane_paths.h"
#include "explorer/qt/found_name_delegate.h"
#include "explorer/qt/marquee.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/form_grid.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/notifications.h"
#include "shared/progress.h"
#include "ui/element_id.h"
#include "ui/keymap/key_context.h"

namespace korvane::explorer::qt {

using app::ActionId;
using app::ExplorerCommandKind;

namespace {

constexpr int kMinimumWidth = 520;

std::vector<QString> column_titles() {
  return {i18n::localize("explorer.column.name"), i18n::localize("explorer.find.column_folder"),
          i18n::localize("explorer.column.size"), i18n::localize("explorer.column.modified")};
}

QString counted(std::string_view base, std::uint64_t count) {
  const std::string n = std::to_string(count);
  return i18n::localize(i18n::plural_key(base, count), {{"count", n}});
}

QString status_text(const FindWalk& walk) {
  const std::size_t n = walk.results().size();
  switch (walk.outcome()) {
    case FindOutcome::Running:
      return i18n::localize("explorer.find.searching", {{"folder", shown_text(walk.current_folder())}});
    case FindOutcome::Done: return n == 0 ? i18n::localize("explorer.find.nothing") : counted("explorer.find.found", n);
    case FindOutcome::Stopped: return counted("explorer.find.stopped", n);
    case FindOutcome::Failed: return QString::fromStdString(walk.message());
  }
  return {};
}

QString cell(const FoundEntry& row, int column, FileSizeFormat format) {
  switch (column) {
    case 0: return QString::fromStdString(shown_text(row.entry.name));
    case 1: return QString::fromStdString(shown_text(row.folder));
    case 2:
      return row.entry.folder_like() ? QString() : QString::fromStdString(format_size_detail(format, row.entry.size));
    case 3:
      return row.entry.modified ? QString::fromStdString(format_file_time(std::int64_t(*row.entry.modified)))
                                : QString();
  }
  return {};
}

shared::Button* small_button(std::string_view id, const char* key, const char* tip = nullptr) {
  auto* b = new shared::Button(id, i18n::localize(key), shared::ButtonVariant::Outline);
  b->set_size(shared::ButtonSize::Small);
  if (tip) b->setToolTip(i18n::localize(tip));
  return b;
}

}  // namespace

FindWindow::FindWindow(FindWindowSetup setup, QWidget* explorer_window) : QWidget(nullptr), setup_(std::move(setup)) {
  ui::set_element_id(this, "find-files");
  ui::set_key_context(this, "FindFiles");
  setAttribute(Qt::WA_DeleteOnClose);
  build(explorer_window);
  ui::on_action(this, app::full_name(ActionId::CloseFindFiles), [this](const ui::ActionValue&) { close(); });
  ui::on_action(this, app::full_name(ActionId::CopyFindResults),
                [this](const ui::ActionValue&) { copy_find_results(); });
  // The file commands of the results; cursor moves, marks and select-all go on to the
  // table, whose own keys do them.
  const auto kind_of = [](const ui::ActionValue& v) -> std::optional<ExplorerCommandKind> {
    const auto* action = app::as_action(v);
    const auto* c = action ? std::get_if<app::ExplorerCommand>(&action->payload) : nullptr;
    return c ? std::optional(c->kind) : std::nullopt;
  };
  ui::on_action(
      this, app::full_name(ActionId::ExplorerShortcut),
      [this, kind_of](const ui::ActionValue& v) {
        if (auto kind = kind_of(v)) run_command(*kind);
      },
      [kind_of](const ui::ActionValue& v) {
        const auto kind = kind_of(v);
        return kind == ExplorerCommandKind::Open || kind == ExplorerCommandKind::Edit ||
               kind == ExplorerCommandKind::Transfer || kind == ExplorerCommandKind::Delete;
      });
  refresh();
}

void FindWindow::retranslate() {
  setWindowTitle(i18n::localize("explorer.find.window_title", {{"host", setup_.host_name}}));
  mask_->setPlaceholderText(i18n::localize("explorer.find.mask_placeholder"));
  model_->set_headers(column_titles());
  // The rows keep their order and selection; their texts (dates, sizes) follow the language.
  show_rows(rows_);
  refresh();
}

void FindWindow::size_format_changed() {
  show_rows(rows_);
}

void FindWindow::icon_style_changed() {
  table_->viewport()->update();
}

void FindWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange && model_) retranslate();
  QWidget::changeEvent(event);
}

void FindWindow::build(QWidget* explorer_window) {
  setWindowTitle(i18n::localize("explorer.find.window_title", {{"host", setup_.host_name}}));
  resize(760, 560);
  setMinimumSize(kMinimumWidth, 380);
  if (explorer_window) move(explorer_window->window()->geometry().center() - QPoint(380, 280));
  const auto& style = shared::kit_style();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(style.px(1), style.px(1), style.px(1), style.px(1));
  column->setSpacing(style.px(0.75));

  auto* form = new shared::FormGrid(1);
  const auto field_row = [&](shared::TextInput* input, QWidget* end) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(style.px(0.5));
    line->addWidget(input, 1);
    auto* holder = new QWidget;
    holder->setFixedWidth(style.px(5));
    auto* inside = new QHBoxLayout(holder);
    inside->setContentsMargins(0, 0, 0, 0);
    if (end) inside->addWidget(end);
    line->addWidget(holder);
    return row;
  };
  mask_ = new shared::TextInput("find-mask", i18n::localize("explorer.find.mask_placeholder"));
  mask_->setText(QString::fromStdString(setup_.remembered_mask));
  start_ = small_button("find-start", "explorer.find.start");
  start_->setMinimumWidth(style.px(5));
  start_->on_click([this] { toggle_find(); });
  form->add_field(i18n::localize("explorer.find.mask"), field_row(mask_, start_), 1)
      ->set_description(i18n::localize("explorer.find.mask_hint"), "find-mask-hint");
  folder_ = new shared::TextInput("find-folder");
  folder_->setText(QString::fromStdString(setup_.base_folder));
  form->add_field(i18n::localize("explorer.find.folder"), field_row(folder_, nullptr), 1);
  mask_->on_submit([this] { toggle_find(); });
  folder_->on_submit([this] { toggle_find(); });
  column->addWidget(form);
  // A moving stripe while a search runs; the space stays so the table does not jump.
  busy_ = new shared::ProgressBar("find-busy");
  busy_->set_value(std::nullopt);
  auto* busy_room = new QWidget;
  busy_room->setFixedHeight(busy_->sizeHint().height());
  auto* busy_line = new QHBoxLayout(busy_room);
  busy_line->setContentsMargins(0, 0, 0, 0);
  busy_line->addWidget(busy_);
  busy_->hide();
  column->addWidget(busy_room);

  model_ = new shared::RowsModel(column_titles(), 0, {}, this);
  table_ = new shared::DataTable("find-results");
  table_->set_row_hover(false);
  table_->setModel(model_);
  table_->setItemDelegateForColumn(
      0, new FoundNameDelegate(
             [this](int row) -> std::optional<FileIconKey> {
               if (row < 0 || std::size_t(row) >= rows_.size()) return std::nullopt;
               return file_icon_for_entry(rows_[std::size_t(row)].entry);
             },
             [this] { return setup_.icon_style ? setup_.icon_style() : FileIconStyle::Color; }, table_));
  auto* details = new FoundDetailDelegate(table_);
  for (int c = 1; c < model_->columnCount(); ++c) table_->setItemDelegateForColumn(c, details);
  ui::set_key_context(table_, "DataTable");
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Tab goes on to the buttons below, as everywhere in the window, not from cell to cell.
  table_->setTabKeyNavigation(false);
  table_->horizontalHeader()->resizeSection(0, 200);
  table_->horizontalHeader()->resizeSection(1, 250);
  table_->horizontalHeader()->resizeSection(2, 90);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setSectionsClickable(true);
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) { sort_by(section); });
  table_->on_activate([this](int) { run_command(ExplorerCommandKind::Open); });
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { update_buttons(); });
  table_->installEventFilter(this);
  table_->viewport()->installEventFilter(this);
  marquee_ = new Marquee(table_, [this](const MarqueeRows& spanned) { apply_found_marquee(spanned); });
  // The table without rows says whether a search runs or found nothing.
  empty_ = new QLabel(table_->viewport());
  ui::set_element_id(empty_, "find-empty");
  empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
  shared::set_tone(empty_, "muted");
  shared::set_text_size(empty_, "small");
  auto* over = new QVBoxLayout(table_->viewport());
  over->addWidget(empty_, 0, Qt::AlignCenter);
  column->addWidget(table_, 1);

  auto* bottom = new QHBoxLayout;
  bottom_ = bottom;
  bottom->setSpacing(style.px(0.5));
  status_ = new shared::ElidedLabel("find-status");
  shared::set_text_size(status_, "small");
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  unreadable_ = new QLabel;
  ui::set_element_id(unreadable_, "find-unreadable");
  shared::set_text_size(unreadable_, "small");
  shared::set_tone(unreadable_, "muted");
  bottom->addWidget(status_, 1);
  bottom->addWidget(unreadable_);
  const auto add = [&](shared::Button*& button, bool given, std::string_view id, const char* key, const char* tip,
                       std::function<void()> run) {
    if (!given) return;
    button = small_button(id, key, tip);
    button->on_click(std::move(run));
    bottom->addWidget(button);
  };
  add(reveal_, bool(setup_.reveal), "find-reveal", "explorer.find.reveal", "explorer.find.reveal_tip",
      [this] { run_command(ExplorerCommandKind::Open); });
  add(edit_, bool(setup_.edit), "find-edit", "explorer.command.edit", nullptr,
      [this] { run_command(ExplorerCommandKind::Edit); });
  add(download_, bool(setup_.download), "find-download", "explorer.command.download", nullptr,
      [this] { run_command(ExplorerCommandKind::Transfer); });
  add(delete_, bool(setup_.remove), "find-delete", "common.delete", nullptr,
      [this] { run_command(ExplorerCommandKind::Delete); });
  add(copy_, true, "find-copy", "explorer.find.copy", "explorer.find.copy_tip", [this] { copy_find_results(); });
  column->addLayout(bottom);
  mask_->setFocus();
  mask_->selectAll();
}

void FindWindow::bring_back(const std::string& base_folder, const std::string& home_folder) {
  if (!walk_ || walk_->outcome() != FindOutcome::Running) {
    setup_.base_folder = base_folder;
    setup_.home_folder = home_folder;
    folder_->setText(QString::fromStdString(base_folder));
  }
  show();
  raise();
  activateWindow();
  mask_->setFocus();
  mask_->selectAll();
}

void FindWindow::toggle_find() {
  if (walk_ && walk_->outcome() == FindOutcome::Running) {
    walk_->end(FindOutcome::Stopped);
    return refresh();
  }
  const std::string mask_text = mask_->text().toStdString();
  auto masks = parse_name_masks(mask_text);
  if (!masks) {
    return shared::push_notification(this,
                                     shared::form_error_notification(i18n::localize("explorer.find.mask_missing")));
  }
  const std::string folder_text(base::trim_unicode_white(folder_->text().toStdString()));
  if (folder_text.empty()) {
    return shared::push_notification(this,
                                     shared::form_error_notification(i18n::localize("explorer.find.folder_missing")));
  }
  shared::dismiss_notification(this, shared::kFormErrorId);
  if (setup_.remember_mask) setup_.remember_mask(mask_text);
  const bool hidden = setup_.show_hidden && setup_.show_hidden();
  walk_.emplace(resolve_pane_path(folder_text, setup_.base_folder, setup_.home_folder, true), std::move(*masks),
                hidden);
  rows_.clear();
  model_->set_rows(0, {});
  shown_state_ = 0;
  pump();
}

bool FindWindow::handle_find_listing(std::uint64_t id, FindReply reply) {
  if (!walk_ || !walk_->handle(id, std::move(reply))) return false;
  pump();
  return true;
}

void FindWindow::connection_lost() {
  if (walk_ && walk_->outcome() == FindOutcome::Running) {
    walk_->end(FindOutcome::Failed, i18n::localize("explorer.connection.lost").toStdString());
    refresh();
  }
}

void FindWindow::pump() {
  if (!walk_) return;
  const FindWalk::Send send = setup_.send ? setup_.send : FindWalk::Send([](auto) { return false; });
  walk_->pump(ids_, send, i18n::localize("sftp.error.remote_path_invalid").toStdString());
  refresh();
}

void FindWindow::refresh() {
  const int state = !walk_ ? 0 : (walk_->outcome() == FindOutcome::Running ? 1 : 2);
  // The table takes a copy only when there is something new: results only grow while a
  // search runs, and the final sort comes with the change of state.
  if (walk_ && (walk_->results().size() != rows_.size() || state != shown_state_)) {
    show_rows(walk_->results());
  }
  shown_state_ = state;
  const char* empty_key = state == 1 ? "explorer.find.searching_short" : "explorer.find.nothing";
  empty_->setText(state == 0 ? QString() : i18n::localize(empty_key));
  empty_->setVisible(state != 0 && rows_.empty());
  busy_->setVisible(state == 1);
  start_->set_label(i18n::localize(state == 1 ? "explorer.find.stop" : "explorer.find.start"));
  status_->set_full_text(walk_ ? status_text(*walk_) : QString());
  const std::uint64_t unreadable = walk_ ? walk_->unreadable() : 0;
  unreadable_->setText(unreadable ? counted("explorer.find.unreadable", unreadable) : QString());
  unreadable_->setVisible(unreadable > 0);
  update_buttons();
  fit_bottom_row();
}

// The window is never narrower than its bottom row: the count shown whole beside every
// button, in any language (the Japanese count is long).
void FindWindow::fit_bottom_row() {
  const QMargins margins = layout()->contentsMargins();
  int needed = margins.left() + margins.right() + status_->sizeHint().width();
  for (int i = 0; i < bottom_->count(); ++i) {
    QWidget* const item = bottom_->itemAt(i)->widget();
    if (item == nullptr || item == status_ || item->isHidden()) continue;
    needed += bottom_->spacing() + item->sizeHint().width();
  }
  setMinimumWidth(std::max(kMinimumWidth, needed));
}

// A click on a header sorts by that column descending, a second one ascending, a third
// goes back to the order of the walk; the rows keep that order as the search adds to them.
void FindWindow::sort_by(int column) {
  if (!sort_ || sort_->first != column) return set_sort(std::pair(column, true));
  if (sort_->second) return set_sort(std::pair(column, false));
  set_sort(std::nullopt);
}

void FindWindow::set_sort(std::optional<std::pair<int, bool>> sort) {
  sort_ = sort;
  auto* header = table_->horizontalHeader();
  header->setSortIndicatorShown(bool(sort_));
  if (sort_) header->setSortIndicator(sort_->first, sort_->second ? Qt::DescendingOrder : Qt::AscendingOrder);
  if (sort_) return show_rows(rows_);
  // The walk's own order: folder, then name.
  show_rows(walk_ ? walk_->results() : rows_);
}

void FindWindow::show_rows(std::vector<FoundEntry> rows) {
  const std::vector<std::string> selected = selected_paths();
  const QModelIndex current = table_->currentIndex();
  const std::string cursor = current.isValid() ? rows_[std::size_t(current.row())].path() : std::string();
  rows_ = std::move(rows);
  if (sort_) {
    const FoundSort sort{sort_->first, sort_->second};
    std::stable_sort(rows_.begin(), rows_.end(),
                     [&](const FoundEntry& a, const FoundEntry& b) { return found_before(a, b, sort); });
  }
  const FileSizeFormat format = setup_.size_format ? setup_.size_format() : FileSizeFormat::Kilobytes;
  model_->set_rows(int(rows_.size()),
                   [this, format](int row, int column) { return cell(rows_[std::size_t(row)], column, format); });
  restore_cursor(cursor);
  // The same files stay selected across a new order or new rows.
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (std::find(selected.begin(), selected.end(), rows_[i].path()) != selected.end())
      table_->selectionModel()->select(model_->index(int(i), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// New rows drop the table's cursor: it goes back to its file while that is among the rows.
// Otherwise there is none, and the table is told so, or the focus coming from the keyboard
// would put it on the first row.
void FindWindow::restore_cursor(const std::string& path) {
  const auto found = path.empty()
                         ? rows_.end()
                         : std::ranges::find_if(rows_, [&](const FoundEntry& row) { return row.path() == path; });
  if (found == rows_.end()) return table_->setCurrentIndex(QModelIndex());
  table_->selectionModel()->setCurrentIndex(model_->index(int(found - rows_.begin()), 0),
                                            QItemSelectionModel::NoUpdate);
}

// In table order, whatever order the rows were selected in.
std::vector<std::size_t> FindWindow::selected_rows() const {
  std::vector<std::size_t> out;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) out.push_back(std::size_t(index.row()));
  std::ranges::sort(out);
  return out;
}

std::vector<std::string> FindWindow::selected_paths() const {
  std::vector<std::string> out;
  for (std::size_t row : selected_rows()) out.push_back(rows_[row].path());
  return out;
}

std::optional<FoundEntry> FindWindow::sole_selected() const {
  const auto selected = table_->selectionModel()->selectedRows();
  if (selected.size() != 1) return std::nullopt;
  return rows_[std::size_t(selected[0].row())];
}

void FindWindow::update_buttons() {
  const auto selected = table_->selectionModel()->selectedRows().size();
  const auto sole = sole_selected();
  if (reveal_) reveal_->setEnabled(selected == 1);
  if (edit_) edit_->setEnabled(sole && !sole->entry.folder_like());
  if (download_) download_->setEnabled(selected > 0);
  if (delete_) delete_->setEnabled(selected > 0);
  copy_->setEnabled(!rows_.empty());
}

bool FindWindow::run_command(ExplorerCommandKind kind) {
  switch (kind) {
    case ExplorerCommandKind::Open:
      if (auto row = sole_selected(); row && setup_.reveal) setup_.reveal(row->path());
      return true;
    case ExplorerCommandKind::Edit:
      if (auto row = sole_selected(); row && !row->entry.folder_like() && setup_.edit) setup_.edit(row->path());
      return true;
    case ExplorerCommandKind::EditExternally:
      if (auto row = sole_selected(); row && !row->entry.folder_like() && setup_.edit_externally)
        setup_.edit_externally(row->path());
      return true;
    case ExplorerCommandKind::Transfer:
      if (auto paths = selected_paths(); !paths.empty() && setup_.download) setup_.download(paths);
      return true;
    case ExplorerCommandKind::Delete: {
      if (!setup_.remove) return true;
      std::vector<std::string> paths;
      std::vector<std::string> names;
      for (std::size_t row : selected_rows()) {
        paths.push_back(rows_[row].path());
        names.push_back(rows_[row].entry.name);
      }
      if (!paths.empty()) setup_.remove(paths, names);
      return true;
    }
    default: return false;
  }
}

void FindWindow::apply_delete_outcome(const std::vector<std::string>& paths, const std::optional<std::string>& error) {
  if (error) {
    shared::Notification n;
    n.kind = shared::NotificationKind::Error;
    n.title = i18n::localize("explorer.operation.delete_failed");
    n.message = QString::fromStdString(*error);
    return shared::push_notification(this, std::move(n));
  }
  if (!walk_) return;
  const auto gone = [&paths](const FoundEntry& row) {
    const std::string path = row.path();
    for (const std::string& p : paths)
      if (path == p || (path.starts_with(p) && path.size() > p.size() && path[p.size()] == '/')) return true;
    return false;
  };
  walk_->forget_results(gone);
  show_rows(walk_->results());
  refresh();
}

// The row menu: the file commands go through the window's own handler, as their keys
// do; the sort items give the keyboard the header's clicks. Away from a row the menu only
// copies the results.
void FindWindow::open_menu(const QPoint& global, bool on_row, bool with_sort) {
  auto* menu = new shared::Menu("find-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const auto selected = table_->selectionModel()->selectedRows().size();
  const auto sole = sole_selected();
  const auto item = [&](std::string_view id, const char* key, const char* icon, ExplorerCommandKind kind, bool given,
                        bool enabled) {
    if (!given) return;
    QAction* a = menu->add_item(
        id, i18n::localize(key), [this, kind] { run_command(kind); }, enabled);
    a->setIcon(shared::kit_icon(icon));
  };
  if (on_row) {
    item("find-menu-reveal", "explorer.find.reveal", "icons/locate-fixed.svg", ExplorerCommandKind::Open,
         bool(setup_.reveal), selected == 1);
    item("find-menu-edit", "explorer.command.edit", "icons/file-pen-line.svg", ExplorerCommandKind::Edit,
         bool(setup_.edit), sole && !sole->entry.folder_like());
    item("find-menu-edit-externally", "explorer.command.edit_externally", "icons/external-link.svg",
         ExplorerCommandKind::EditExternally,
         setup_.edit_externally && setup_.external_editor_set && setup_.external_editor_set(),
         sole && !sole->entry.folder_like());
    item("find-menu-download", "explorer.command.download", "icons/download.svg", ExplorerCommandKind::Transfer,
         bool(setup_.download), selected > 0);
    menu->add_separator_once();
    item("find-menu-delete", "common.delete", "icons/trash.svg", ExplorerCommandKind::Delete, bool(setup_.remove),
         selected > 0);
    menu->add_separator_once();
    menu->add_item(
            "find-menu-copy-path", i18n::localize("explorer.command.copy_path"),
            [this] {
              QStringList lines;
              for (const std::string& p : selected_paths()) lines << QString::fromStdString(p);
              if (!lines.isEmpty()) QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
            },
            selected > 0)
        ->setIcon(shared::kit_icon("icons/copy.svg"));
  }
  if (!rows_.empty()) {
    menu->add_item("find-menu-copy", i18n::localize("explorer.find.copy"), [this] { copy_find_results(); })
        ->setIcon(shared::kit_icon("icons/copy.svg"));
  }
  if (with_sort && !rows_.empty()) {
    menu->add_separator_once();
    menu->add_heading(i18n::localize("explorer.find.sort_by"));
    static constexpr const char* kColumns[] = {"explorer.column.name", "explorer.find.column_folder",
                                               "explorer.column.size", "explorer.column.modified"};
    for (int i = 0; i < 4; ++i)
      menu->add_check_item("find-sort:" + std::to_string(i), i18n::localize(kColumns[i]), sort_ && sort_->first == i,
                           [this, i] { sort_by(i); });
    menu->add_item(
        "find-sort-default", i18n::localize("explorer.sort.default"), [this] { set_sort(std::nullopt); }, bool(sort_));
  }
  if (menu->actions().isEmpty()) {
    delete menu;
    return;
  }
  menu->popup(global);
}

bool FindWindow::eventFilter(QObject* watched, QEvent* event) {
  // From the keyboard (the menu key, Shift+F10) the menu is the cursor row's.
  const auto at_cursor = [this] {
    const QModelIndex current = table_->currentIndex();
    const QRect r = table_->visualRect(current);
    open_menu(table_->viewport()->mapToGlobal(r.isValid() ? r.bottomLeft() : QPoint(table_->width() / 3, 0)),
              current.isValid() && table_->selectionModel()->isRowSelected(current.row()), true);
  };
  if (watched == table_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
      at_cursor();
      return true;
    }
    if (move_from_no_cursor(*key)) return true;
  }
  if (watched == table_->viewport() && handle_results_mouse(event)) return true;
  if ((watched == table_ || watched == table_->viewport()) && event->type() == QEvent::ContextMenu) {
    auto* menu_event = static_cast<QContextMenuEvent*>(event);
    if (menu_event->reason() == QContextMenuEvent::Keyboard) {
      at_cursor();
      return true;
    }
    // The right press chose the menu; one on the header never reached the results.
    const bool on_row = watched == table_->viewport() && menu_target_;
    open_menu(menu_event->globalPos(), on_row, on_row);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// With no cursor a motion key, Shift held or not, selects the first row (Down, PageDown,
// Home) or the last (Up, PageUp, End) alone, and that row becomes the anchor: the table
// itself would start every motion at the first row and range it from the top.
bool FindWindow::move_from_no_cursor(const QKeyEvent& key) {
  if (table_->currentIndex().isValid() || model_->rowCount() == 0) return false;
  if (key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) return false;
  int row = 0;
  switch (key.key()) {
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_Home: break;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_End: row = model_->rowCount() - 1; break;
    default: return false;
  }
  const QModelIndex target = model_->index(row, 0);
  table_->scrollTo(target);
  click_results_at(table_->visualRect(target).center());
  return true;
}

// Only a name cell is a row to click: a press there selects nothing until its release
// comes within 2 px (a longer move was a drag and changes nothing). A press anywhere else
// in the results starts a marquee when the pointer moves on, or, as a plain click,
// clears the selection. A click is handed, as a press and its release, to the table's own
// selection handling.
bool FindWindow::handle_results_mouse(QEvent* event) {
  const auto type = event->type();
  if (replaying_ || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
                     type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
    return false;
  auto* me = static_cast<QMouseEvent*>(event);
  const QPoint pos = me->position().toPoint();
  if (type == QEvent::MouseMove) {
    if (!(me->buttons() & Qt::LeftButton)) return false;
    marquee_->move(pos);
    return true;
  }
  if (me->button() == Qt::RightButton) {
    if (type != QEvent::MouseButtonRelease) press_results_right(*me);
    return true;
  }
  if (me->button() != Qt::LeftButton) return false;
  const QModelIndex index = table_->indexAt(pos);
  const bool on_name = index.isValid() && index.column() == 0;
  const auto held = me->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
  if (type == QEvent::MouseButtonPress) {
    press_ = ResultsPress{pos, me->modifiers(), on_name};
    marquee_base_.clear();
    if (!on_name) {
      // With Shift or Ctrl the rows it spans join the ones selected before.
      if (held)
        for (std::string& path : selected_paths()) marquee_base_.insert(std::move(path));
      marquee_->arm(pos);
    }
    table_->setFocus(Qt::MouseFocusReason);
    return true;
  }
  if (type == QEvent::MouseButtonDblClick) {
    // The second click of a pair, at once (no release may follow it): only a plain one
    // goes to the file.
    press_.reset();
    if (!on_name) return true;
    click_results(*me, me->modifiers());
    if (!held) run_command(ExplorerCommandKind::Open);
    return true;
  }
  const bool dragged = marquee_->finish();
  if (dragged) anchor_marquee();
  if (!press_) return true;
  const ResultsPress press = *press_;
  press_.reset();
  if (!press.on_name) {
    if (!dragged && !(press.modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) clear_found_selection(*me);
    return true;
  }
  const QPoint moved = pos - press.pos;
  if (moved.x() * moved.x() + moved.y() * moved.y() > 4) return true;
  // With no cursor there is no anchor either: a Shift-click selects its row alone, and
  // that row becomes the anchor.
  Qt::KeyboardModifiers modifiers = press.modifiers;
  if (!table_->currentIndex().isValid()) modifiers &= ~Qt::ShiftModifier;
  click_results(*me, modifiers);
  return true;
}

// The selection emptied with its cursor and anchor: the table keeps its anchor from the
// last plain press, so one is handed to it just below the last row, off every row.
void FindWindow::clear_found_selection(const QMouseEvent& at) {
  const int last = model_->rowCount() - 1;
  const int below = last < 0 ? 0 : table_->rowViewportPosition(last) + table_->rowHeight(last) + 1;
  click_results_at(QPointF(at.position().x(), below));
  table_->selectionModel()->clear();
}

// The marquee's selection: the rows selected when it began with Shift or Ctrl, and the
// rows it spans; the row under the pointer becomes the current one.
void FindWindow::apply_found_marquee(const MarqueeRows& spanned) {
  QItemSelection chosen;
  const int last_column = model_->columnCount() - 1;
  const auto in = [&](std::size_t row) {
    if (spanned.range && row >= spanned.range->first && row <= spanned.range->second) return true;
    // Each row's path is built only when there are kept rows to look it up in: the marquee
    // runs this over every result at each move of the pointer.
    return !marquee_base_.empty() && marquee_base_.contains(rows_[row].path());
  };
  for (std::size_t row = 0; row < rows_.size();) {
    if (!in(row)) {
      ++row;
      continue;
    }
    std::size_t end = row;
    while (end + 1 < rows_.size() && in(end + 1)) ++end;
    chosen.select(model_->index(int(row), 0), model_->index(int(end), last_column));
    row = end + 1;
  }
  marquee_rows_ = spanned;
  QItemSelectionModel* model = table_->selectionModel();
  model->select(chosen, QItemSelectionModel::ClearAndSelect);
  if (spanned.pointer_row)
    model->setCurrentIndex(model_->index(int(*spanned.pointer_row), 0), QItemSelectionModel::NoUpdate);
}

// The row under the pointer at the marquee's end is where a Shift-click or Shift and an
// arrow key go on from: the table learns that only from a press, so one is handed to it
// there and the marquee's selection put back.
void FindWindow::anchor_marquee() {
  const MarqueeRows spanned = marquee_rows_;
  if (!spanned.pointer_row) return;
  click_results_at(table_->visualRect(model_->index(int(*spanned.pointer_row), 0)).center());
  apply_found_marquee(spanned);
}

// A right press never reaches the table, which would select the row under it: only a
// name chooses its row for the menu, selecting it alone unless it is already selected.
void FindWindow::press_results_right(const QMouseEvent& at) {
  menu_target_.reset();
  const QModelIndex index = table_->indexAt(at.position().toPoint());
  if (!index.isValid() || index.column() != 0) return;
  if (!table_->selectionModel()->isRowSelected(index.row())) click_results(at, Qt::NoModifier);
  menu_target_ = rows_[std::size_t(index.row())].path();
  table_->setFocus(Qt::MouseFocusReason);
}

void FindWindow::click_results(const QMouseEvent& at, Qt::KeyboardModifiers modifiers) {
  replaying_ = true;
  QMouseEvent down(QEvent::MouseButtonPress, at.position(), at.scenePosition(), at.globalPosition(), Qt::LeftButton,
                   Qt::LeftButton, modifiers);
  QApplication::sendEvent(table_->viewport(), &down);
  QMouseEvent up(QEvent::MouseButtonRelease, at.position(), at.scenePosition(), at.globalPosition(), Qt::LeftButton,
                 Qt::NoButton, modifiers);
  QApplication::sendEvent(table_->viewport(), &up);
  replaying_ = false;
}

// A plain click at a point of the viewport: how the table is handed an anchor or a cursor
// that only a press sets.
void FindWindow::click_results_at(const QPointF& at) {
  const QMouseEvent press(QEvent::MouseButtonPress, at, table_->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
  click_results(press, Qt::NoModifier);
}

void FindWindow::copy_find_results() const {
  if (rows_.empty()) return;
  QStringList lines;
  for (const FoundEntry& row : rows_) lines << QString::fromStdString(row.path());
  QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void close_find_window(QPointer<FindWindow>& window) {
  if (FindWindow* closing = window.data()) {
    window.clear();
    closing->close();
  }
}

}  // namespace korvane::explorer::qt

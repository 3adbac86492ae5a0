#include "explorer/qt/find_window.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "base/unicode.h"
#include "explorer/formats.h"
#include "explorer/pane_paths.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/form_grid.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "ui/element_id.h"
#include "ui/keymap/key_context.h"

namespace korvane::explorer::qt {

using app::ActionId;
using app::ExplorerCommandKind;

namespace {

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

QString cell(const FoundEntry& row, int column) {
  switch (column) {
    case 0: return QString::fromStdString(shown_text(row.entry.name));
    case 1: return QString::fromStdString(shown_text(row.folder));
    case 2: return row.entry.folder_like() ? QString() : QString::fromStdString(format_size(row.entry.size));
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

void FindWindow::build(QWidget* explorer_window) {
  setWindowTitle(i18n::localize("explorer.find.window_title", {{"host", setup_.host_name}}));
  resize(760, 560);
  setMinimumSize(520, 380);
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

  model_ = new shared::RowsModel({i18n::localize("explorer.column.name"), i18n::localize("explorer.find.column_folder"),
                                  i18n::localize("explorer.column.size"), i18n::localize("explorer.column.modified")},
                                 0, {}, this);
  table_ = new shared::DataTable("find-results");
  table_->setModel(model_);
  ui::set_key_context(table_, "DataTable");
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->horizontalHeader()->resizeSection(0, 200);
  table_->horizontalHeader()->resizeSection(1, 250);
  table_->horizontalHeader()->resizeSection(2, 90);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setSectionsClickable(true);
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { sort_by(column); });
  table_->on_activate([this](int) { run_command(ExplorerCommandKind::Open); });
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { update_buttons(); });
  column->addWidget(table_, 1);

  auto* bottom = new QHBoxLayout;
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
  start_->set_label(i18n::localize(state == 1 ? "explorer.find.stop" : "explorer.find.start"));
  status_->set_full_text(walk_ ? status_text(*walk_) : QString());
  const std::uint64_t unreadable = walk_ ? walk_->unreadable() : 0;
  unreadable_->setText(unreadable ? counted("explorer.find.unreadable", unreadable) : QString());
  unreadable_->setVisible(unreadable > 0);
  update_buttons();
}

// A click on a header sorts by that column, a second one the other way; the rows keep
// that order as the search adds to them.
void FindWindow::sort_by(int column) {
  sort_ = {column, sort_ && sort_->first == column && !sort_->second};
  table_->horizontalHeader()->setSortIndicatorShown(true);
  table_->horizontalHeader()->setSortIndicator(column, sort_->second ? Qt::DescendingOrder : Qt::AscendingOrder);
  show_rows(rows_);
}

void FindWindow::show_rows(std::vector<FoundEntry> rows) {
  const std::vector<std::string> selected = selected_paths();
  rows_ = std::move(rows);
  if (sort_) {
    const auto [column, descending] = *sort_;
    const auto key = [column](const FoundEntry& r) {
      switch (column) {
        case 1: return std::tuple(r.folder, std::uint64_t(0), r.entry.key);
        case 2: return std::tuple(std::string(), r.entry.size, r.entry.key);
        case 3: return std::tuple(std::string(), std::uint64_t(r.entry.modified.value_or(0)), r.entry.key);
        default: return std::tuple(r.entry.key, std::uint64_t(0), r.folder);
      }
    };
    std::stable_sort(rows_.begin(), rows_.end(), [&](const FoundEntry& a, const FoundEntry& b) {
      return descending ? key(b) < key(a) : key(a) < key(b);
    });
  }
  model_->set_rows(int(rows_.size()), [this](int row, int column) { return cell(rows_[std::size_t(row)], column); });
  // The same files stay selected across a new order or new rows.
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (std::find(selected.begin(), selected.end(), rows_[i].path()) != selected.end())
      table_->selectionModel()->select(model_->index(int(i), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

std::vector<std::string> FindWindow::selected_paths() const {
  std::vector<std::string> out;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows())
    out.push_back(rows_[std::size_t(index.row())].path());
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
    case ExplorerCommandKind::Transfer:
      if (auto paths = selected_paths(); !paths.empty() && setup_.download) setup_.download(paths);
      return true;
    case ExplorerCommandKind::Delete:
      if (auto paths = selected_paths(); !paths.empty() && setup_.remove) setup_.remove(paths);
      return true;
    default: return false;
  }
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

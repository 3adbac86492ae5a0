#include "host/import/qt/import_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <variant>

#include "base/executor.h"
#include "base/unicode.h"
#include "host/host_choices.h"
#include "host/host_readers.h"
#include "host/import/matching.h"
#include "host/import/qt/import_model.h"
#include "host/import/source_reader.h"
#include "host_store/store.h"
#include "host_store/store_notices.h"
#include "i18n/i18n.h"
#include "i18n/lookup.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/elided_label.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"
#include "shared/file_chooser.h"

namespace korvane::host::qt {
namespace {

namespace fs = std::filesystem;

// Literal keys per source: the catalogs' key scan reads only whole keys.
struct SourceTexts {
  const char* title;
  const char* prompt;
  const char* note;
  const char* empty;
  bool folder;
};
constexpr SourceTexts kSourceTexts[] = {
    {"host.import.title.ssh_config", "host.import.choose_prompt.ssh_config", "host.import.note.ssh_config",
     "host.import.empty.ssh_config", false},
    {"host.import.title.known_hosts", "host.import.choose_prompt.known_hosts", "host.import.note.known_hosts",
     "host.import.empty.known_hosts", false},
    {"host.import.title.tabby", "host.import.choose_prompt.tabby", "host.import.note.tabby", "host.import.empty.tabby",
     false},
    {"host.import.title.xshell", "host.import.choose_prompt.xshell", "host.import.note.xshell",
     "host.import.empty.xshell", true},
    {"host.import.title.mobaxterm", "host.import.choose_prompt.mobaxterm", "host.import.note.mobaxterm",
     "host.import.empty.mobaxterm", false},
    {"host.import.title.securecrt", "host.import.choose_prompt.securecrt", "host.import.note.securecrt",
     "host.import.empty.securecrt", true},
};

const SourceTexts& texts_of(ImportSource source) {
  return kSourceTexts[std::size_t(source)];
}

QString counted(const char* base, std::uint64_t count) {
  return i18n::localize(i18n::plural_key(base, count), {{"count", std::to_string(count)}});
}

QString plan_stop_text(const PlanStop& stop) {
  if (const auto* empty = std::get_if<plan_stop::EmptyLevel>(&stop.why))
    return i18n::localize("host.import.error.group_empty_level", {{"name", empty->name}, {"path", empty->path}});
  if (const auto* ambiguous = std::get_if<plan_stop::Ambiguous>(&stop.why))
    return i18n::localize(
        "host.import.error.group_ambiguous",
        {{"name", ambiguous->name}, {"path", ambiguous->path}, {"count", std::to_string(ambiguous->count)}});
  const auto& bad = std::get<plan_stop::BadHost>(stop.why);
  return i18n::localize(
      "host.import.error.host",
      {{"name", bad.name}, {"error", form_message_text(describe_host_draft_error(bad.error)).toStdString()}});
}

std::string refused_text(const std::vector<hosts::DataEvent>& refused) {
  for (const auto& event : refused)
    if (const auto* notice = std::get_if<hosts::NotSavedNotice>(&event)) return notice->error;
  return {};
}

// `field`, when the error is about one, is marked while the notice stands.
void notify_error(QWidget* window, const QString& text, QWidget* field = nullptr) {
  shared::Notification n;
  n.kind = shared::NotificationKind::Error;
  n.message = text;
  n.field = field;
  shared::push_notification(window, std::move(n));
}

// Space ticks, Enter and F2 edit the cell (or open the authentication menu), so that Enter
// here never imports.
class ImportTable : public shared::DataTable {
 public:
  using shared::DataTable::DataTable;
  std::function<void(int row)> on_toggle;
  std::function<void(int row)> on_auth;
  // Other rows came into view.
  std::function<void()> on_scrolled;
  // Shown where the rows go, below the header and inside the table's border, while there
  // are none to list.
  void set_message(QWidget* message) {
    message_ = message;
    place_message();
  }

 protected:
  void scrollContentsBy(int dx, int dy) override {
    shared::DataTable::scrollContentsBy(dx, dy);
    if (on_scrolled) on_scrolled();
  }
  void resizeEvent(QResizeEvent* event) override {
    shared::DataTable::resizeEvent(event);
    if (on_scrolled) on_scrolled();
  }
  bool viewportEvent(QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) place_message();
    return shared::DataTable::viewportEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    const QModelIndex at = currentIndex();
    if (at.isValid() && state() != QAbstractItemView::EditingState) {
      if (event->key() == Qt::Key_Space && on_toggle) return on_toggle(at.row());
      if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_F2) {
        if (at.column() == kAuth && on_auth) return on_auth(at.row());
        if (model()->flags(at) & Qt::ItemIsEditable) edit(at);
        return;
      }
    }
    shared::DataTable::keyPressEvent(event);
  }

 private:
  void place_message() {
    if (message_) message_->setGeometry(viewport()->geometry());
  }

  QWidget* message_ = nullptr;
};

// The row's text is edited in place; an emptied name shows the address it falls back to.
class ImportDelegate : public shared::PlainItemDelegate {
 public:
  ImportDelegate(const ImportModel& model, QObject* parent) : shared::PlainItemDelegate(parent), model_(model) {}
  // The row's inputs: what is typed goes to the row at once, so no edit is lost to a scroll.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.row() >= int(model_.rows().size())) return shared::PlainItemDelegate::createEditor(parent, option, index);
    auto* line = new shared::TextInput(index.data(kElementIdRole).toString().toStdString(), QString(), parent);
    // The arrows walk the cells and Enter or F2 enters one: Tab is the buttons'.
    line->setFocusPolicy(Qt::ClickFocus);
    line->setAccessibleName(model_.headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString());
    if (index.column() == kName)
      line->setPlaceholderText(QString::fromStdString(model_.rows()[std::size_t(index.row())].host.address));
    if (index.column() == kGroup) line->setPlaceholderText(i18n::localize("host.import.group_placeholder"));
    auto* self = const_cast<ImportDelegate*>(this);
    QObject::connect(line, &QLineEdit::textEdited, self, [self, line] { Q_EMIT self->commitData(line); });
    return line;
  }
  // The row changes under a typing user too: the text is set only when it differs, so the
  // cursor stays where it is.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return shared::PlainItemDelegate::setEditorData(editor, index);
    const QString text = index.data(Qt::EditRole).toString();
    if (line->text() != text) line->setText(text);
  }
  // Enter or Escape in an input goes back to the rows (the text is the row's already), so
  // that the arrows walk on and a second Enter never imports by surprise.
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* line = qobject_cast<QLineEdit*>(object);
    if (line && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        Q_EMIT commitData(line);
        if (QWidget* viewport = line->parentWidget(); viewport && viewport->parentWidget())
          viewport->parentWidget()->setFocus(Qt::OtherFocusReason);
        return true;
      }
    }
    return shared::PlainItemDelegate::eventFilter(object, event);
  }
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
    const int inset = shared::kit_style().px(0.25);
    const QRect cell = option.rect.adjusted(inset, 0, -inset, 0);
    const int height = std::min(cell.height(), editor->sizeHint().height());
    editor->setGeometry(cell.left(), cell.top() + (cell.height() - height) / 2, cell.width(), height);
  }
  // The tick in the kit's own box, which stays visible in both themes.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.column() == kAddress) return paint_address(painter, option, index);
    // Under an input only the row's background: the input shows the text.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        view && view->isPersistentEditorOpen(index)) {
      QStyleOptionViewItem bare = option;
      initStyleOption(&bare, index);
      bare.text.clear();
      view->style()->drawControl(QStyle::CE_ItemViewItem, &bare, painter, view);
      return;
    }
    if (index.column() != kSelect) return shared::PlainItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    plain.text.clear();
    const QWidget* view = option.widget;
    (view ? view->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &plain, painter, view);
    const int side = shared::check_box_side();
    const QRect box(option.rect.center().x() - side / 2, option.rect.center().y() - side / 2, side, side);
    const bool enabled = index.flags() & Qt::ItemIsUserCheckable;
    shared::paint_check_box(*painter, box,
                            {index.data(Qt::CheckStateRole).toInt() == Qt::Checked, enabled,
                             bool(option.state & QStyle::State_MouseOver), false});
  }

 private:
  // The address, cut to fit, and after it, never cut, the muted name of a protocol other
  // than SSH.
  void paint_address(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QString protocol = index.data(kProtocolLabelRole).toString();
    if (protocol.isEmpty()) return shared::PlainItemDelegate::paint(painter, o, index);
    const auto& style = shared::kit_style();
    const QFont small = shared::kit_font(option.font, 0.75);
    const int label = QFontMetrics(small).horizontalAdvance(protocol);
    const QRect cell = o.rect;
    const QWidget* view = option.widget;
    QStyle* qstyle = view ? view->style() : QApplication::style();
    // The label follows the address; a long address is cut so that the label still fits.
    const int margin = qstyle->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int wanted = cell.left() + 2 * margin + QFontMetrics(o.font).horizontalAdvance(o.text);
    QStyleOptionViewItem address = o;
    address.rect.setRight(
        std::max(cell.left(), std::min(wanted, cell.right() - label - style.px(0.25) - style.px(0.5))));
    // The row's background across the whole cell, then the address in its part.
    QStyleOptionViewItem background = o;
    background.text.clear();
    background.icon = {};
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    qstyle->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);
    address.backgroundBrush = Qt::NoBrush;
    address.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    painter->save();
    painter->setClipRect(address.rect);
    qstyle->drawControl(QStyle::CE_ItemViewItem, &address, painter, view);
    painter->restore();
    painter->save();
    painter->setFont(small);
    painter->setPen(style.color("muted.foreground", option.palette.color(QPalette::PlaceholderText)));
    const QRect label_box(address.rect.right() + 1 + style.px(0.25), cell.top(), label, cell.height());
    painter->drawText(label_box, int(Qt::AlignLeft | Qt::AlignVCenter), protocol);
    painter->restore();
  }

  const ImportModel& model_;
};

}  // namespace

struct ImportDialog::ReadAnswer {
  ImportReadOutcome outcome;
  std::vector<ImportRow> rows;
};

KnownFolders desktop_known_folders() {
  KnownFolders known;
  if (const char* home = std::getenv("HOME"); home && *home) known.home = fs::path(home);
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    known.config = fs::path(config);
  else if (known.home)
    known.config = *known.home / ".config";
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty()) known.documents = fs::path(documents.toStdString());
  return known;
}

ImportDialog::ImportDialog(ImportSource source, std::optional<fs::path> ssh_folder, std::shared_ptr<HostStore> store,
                           std::function<void(const ImportOutcome&)> on_imported, QWidget* parent)
    : shared::Dialog("import-dialog", i18n::localize(texts_of(source).title), parent),
      source_(source),
      ssh_folder_(std::move(ssh_folder)),
      store_(std::move(store)),
      on_imported_(std::move(on_imported)) {
  setAttribute(Qt::WA_DeleteOnClose);
  const auto& style = shared::kit_style();
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(style.px(0.75));

  note_ = shared::wrapped_label(QString(), content);
  ui::set_element_id(note_, "import-note");
  shared::set_tone(note_, "muted");
  column->addWidget(note_);

  auto* line = new QHBoxLayout;
  line->setSpacing(style.px(0.75));
  source_label_ = new shared::ElidedLabel("import-source", QString(), content);
  shared::set_tone(source_label_, "muted");
  choose_ = new shared::Button(
      "import-choose-file",
      i18n::localize(texts_of(source).folder ? "host.import.choose_folder" : "host.import.choose_file"),
      shared::ButtonVariant::Outline, content);
  choose_->set_size(shared::ButtonSize::Small);
  choose_->on_click([this] { choose_import_path(); });
  counts_ = shared::plain_label(QString(), content);
  ui::set_element_id(counts_, "import-counts");
  shared::set_tone(counts_, "muted");
  line->addWidget(source_label_, 1);
  line->addWidget(choose_);
  line->addStretch(0);
  line->addWidget(counts_);
  column->addLayout(line);

  body_ = new QWidget(content);
  ui::set_element_id(body_, "import-rows");
  auto* box = new QVBoxLayout(body_);
  box->setContentsMargins(0, 0, 0, 0);
  model_ = new ImportModel([this]() -> const hosts::HostData& { return store_->data(); }, this);
  model_->on_changed = [this] { refresh_texts(); };
  auto* table = new ImportTable("import-list", body_);
  table_ = table;
  // The header and the border stay while a message shows; the message alone takes the
  // rows' place.
  empty_ = shared::wrapped_label(QString(), table);
  ui::set_element_id(empty_, "import-empty");
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setContentsMargins(style.px(1), 0, style.px(1), 0);
  shared::set_text_size(empty_, "small");
  shared::set_tone(empty_, "muted");
  table->set_message(empty_);
  table_->setModel(model_);
  table_->setItemDelegate(new ImportDelegate(*model_, table_));
  table_->set_row_height_rem(2.75);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
  // The arrows walk the cells; Tab goes on to the buttons, as everywhere else in a dialog.
  table_->setTabKeyNavigation(false);
  auto* header = table_->horizontalHeader();
  // This table's header stands taller than the kit's, level with its check box column.
  header->setFixedHeight(style.px(2.25));
  QFont titles = header->font();
  titles.setPixelSize(style.px(0.75));
  header->setFont(titles);
  table_->set_header_text_size("xsmall");
  ui::set_element_id(header, "import-header");
  header->setStretchLastSection(false);
  for (int c : {kName, kGroup, kAddress}) header->setSectionResizeMode(c, QHeaderView::Stretch);
  const std::pair<int, double> fixed[] = {{kSelect, 2.25}, {kPort, 3.5}, {kUser, 7}, {kAuth, 14}, {kStatus, 4.5}};
  for (const auto& [c, rem] : fixed) table_->set_column_width(c, style.px(rem));
  select_all_ = new shared::Checkbox("import-select-all", QString(), header);
  select_all_->setAccessibleName(i18n::localize("host.import.select_all"));
  select_all_->on_toggle([this](bool) { model_->toggle_all(); });
  table->on_toggle = [this](int row) {
    if (row < int(model_->rows().size())) model_->set_selected(row, !model_->rows()[std::size_t(row)].selected);
  };
  table->on_auth = [this](int row) { open_auth_menu(row); };
  table->on_scrolled = [this] { sync_row_editors(); };
  // This runs after the view has taken the change, because editors opened within the
  // change would be dropped.
  connect(model_, &QAbstractItemModel::dataChanged, this, &ImportDialog::sync_row_editors, Qt::QueuedConnection);
  connect(model_, &QAbstractItemModel::modelReset, this, &ImportDialog::sync_row_editors, Qt::QueuedConnection);
  connect(table_, &QAbstractItemView::clicked, this, [this](const QModelIndex& at) {
    if (at.column() == kAuth) open_auth_menu(at.row());
  });
  connect(header, &QHeaderView::geometriesChanged, this, [this] { refresh_texts(); });
  connect(header, &QHeaderView::sectionResized, this, [this] { refresh_texts(); });
  box->addWidget(table_);
  column->addWidget(body_, 1);
  set_content(content);

  set_footer(shared::build_dialog_footer("commit", QString()));
  on_confirm([this] { return commit(); });

  store_subscription_ = store_->observe([this] { refresh_existing_marks(); });
  if (parentWidget()) parentWidget()->window()->installEventFilter(this);
  if (ssh_folder_) path_ = default_import_path(source_, *ssh_folder_, desktop_known_folders());
  start_import_read();
  fit_to_window();
}

ImportDialog::~ImportDialog() {
  // The views are torn down after this body and would call back into a dialog half gone.
  QObject::disconnect(table_->horizontalHeader(), nullptr, this, nullptr);
  model_->on_changed = nullptr;
  read_stop_.request_stop();
  store_->unobserve(store_subscription_);
}

void ImportDialog::fit_table_height() {
  const auto& style = shared::kit_style();
  const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
  const int content = window ? window->height() : 0;
  body_->setFixedHeight(std::min(std::max(int(0.45 * content), style.px(10)), style.px(26)));
}

void ImportDialog::sync_row_editors() {
  if (model_->rows().empty()) return;
  const int top = std::max(0, table_->rowAt(0));
  int bottom = table_->rowAt(table_->viewport()->height() - 1);
  if (bottom < 0) bottom = int(model_->rows().size()) - 1;
  for (int row = top; row <= bottom; ++row) sync_row(row);
}

void ImportDialog::sync_row(int row) {
  const ImportRow& r = model_->rows()[std::size_t(row)];
  // Rows the import refuses take no edit: an input there would keep text that goes nowhere.
  const bool inputs = is_offered(r);
  for (int column : {kName, kGroup, kUser}) {
    const QModelIndex at = model_->index(row, column);
    const bool wanted = inputs && (column != kUser || !model_->user_from_credential(row));
    if (wanted && !table_->isPersistentEditorOpen(at)) {
      table_->openPersistentEditor(at);
      // The view selects a new editor's text, which would read as chosen in every row.
      if (auto* line = qobject_cast<QLineEdit*>(table_->indexWidget(at))) line->deselect();
    }
    if (!wanted && table_->isPersistentEditorOpen(at)) table_->closePersistentEditor(at);
  }
  const QModelIndex auth_cell = model_->index(row, kAuth);
  auto* holder = table_->indexWidget(auth_cell);
  if (!inputs) {
    if (holder) table_->setIndexWidget(auth_cell, nullptr);
    return;
  }
  if (!holder) {
    // The button fills the cell's width; the holder keeps it at the kit's height.
    holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    const int inset = shared::kit_style().px(0.25);
    line->setContentsMargins(inset, 0, inset, 0);
    auto* button = new shared::Button(auth_cell.data(kElementIdRole).toString().toStdString(), QString(),
                                      shared::ButtonVariant::Outline, holder);
    button->set_size(shared::ButtonSize::Small);
    button->setFocusPolicy(Qt::ClickFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->on_click([this, row] { open_auth_menu(row); });
    line->addWidget(button);
    table_->setIndexWidget(auth_cell, holder);
  }
  if (auto* button = holder->findChild<shared::Button*>()) {
    const QString label = model_->auth_label(r);
    if (button->text() != label) button->set_label(label);
    button->setAccessibleName(label);
    button->setToolTip(label);
  }
}

void ImportDialog::fit_to_window() {
  fit_table_height();
  const auto& style = shared::kit_style();
  const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
  int width = style.px(72);
  if (window) width = std::min(width, window->width() * 94 / 100);
  // Fixed, not resized: the dialog fits itself to its contents as it opens, and the columns
  // would then no longer fit beside each other.
  setFixedWidth(width);
  resize(width, window ? std::min(sizeHint().height(), window->height() * 90 / 100) : sizeHint().height());
  if (window) setMaximumHeight(window->height() * 90 / 100);
}

void ImportDialog::set_import_path(fs::path path) {
  path_ = std::move(path);
  start_import_read();
}

QString ImportDialog::source_path_text() const {
  if (path_) return QString::fromStdString(base::utf8_lossy(path_->string()));
  if (source_ == ImportSource::SshConfig) return QStringLiteral("~/.ssh/config");
  if (source_ == ImportSource::KnownHosts) return QStringLiteral("~/.ssh/known_hosts");
  return {};
}

void ImportDialog::start_import_read() {
  read_stop_.request_stop();
  read_stop_ = std::stop_source();
  const std::uint64_t generation = ++generation_;
  model_->set_rows({});
  if (!path_) {
    state_ = load::Missing{};
    return refresh();
  }
  state_ = load::Loading{};
  refresh();
  // The key files are read there too: the window's thread reads none.
  auto stored = std::make_shared<StoredEndpoints>(store_->data().hosts);
  auto keys = std::make_shared<hosts::HostData>(hosts::empty_hosts_data());
  keys->credentials = store_->data().credentials;
  keys->keys_folder = store_->data().keys_folder;
  const fs::path folder = ssh_folder_ ? *ssh_folder_ : path_->parent_path();
  QPointer<ImportDialog> self(this);
  base::Executor::shared().post(
      [self, generation, stored, keys, source = source_, path = *path_, folder, stop = read_stop_.get_token()] {
        ReadAnswer answer{read_import_source(source, path, folder, stop), {}};
        if (const auto* found = std::get_if<ImportFound>(&answer.outcome))
          for (const auto& c : found->candidates) answer.rows.push_back(import_row_of(*keys, c, stored->contains(c)));
        if (stop.stop_requested()) return;
        ui::post_to_ui([self, generation, answer = std::move(answer)]() mutable {
          if (self) self->take_read(generation, std::move(answer));
        });
      });
}

void ImportDialog::take_read(std::uint64_t generation, ReadAnswer answer) {
  if (generation != generation_) return;
  if (std::holds_alternative<ImportMissing>(answer.outcome)) {
    state_ = load::Missing{};
  } else if (const auto* failed = std::get_if<ImportFailed>(&answer.outcome)) {
    state_ = load::Failed{failed->too_large ? i18n::localize("host.import.too_large").toStdString() : failed->error};
  } else {
    state_ = load::Loaded{std::get<ImportFound>(answer.outcome).hashed_skipped};
    model_->set_rows(std::move(answer.rows));
    // The store may have changed while the read ran.
    model_->refresh_existing(store_->data());
  }
  refresh();
  // The rows take the keys once they are there: Enter on the chooser, where the focus
  // starts, would open it rather than act on the rows.
  if (!model_->rows().empty() && (!QApplication::focusWidget() || QApplication::focusWidget() == choose_))
    table_->setFocus(Qt::OtherFocusReason);
}

void ImportDialog::refresh_existing_marks() {
  model_->refresh_existing(store_->data());
}

void ImportDialog::choose_import_path() {
  const auto& t = texts_of(source_);
  const QString prompt = i18n::localize(t.prompt);
  const QString chosen =
      t.folder ? shared::choose_existing_directory(this, prompt) : shared::choose_open_file(this, prompt);
  if (!chosen.isEmpty()) set_import_path(fs::path(chosen.toStdString()));
}

void ImportDialog::open_auth_menu(int row) {
  if (row < 0 || row >= int(model_->rows().size())) return;
  const ImportRow& r = model_->rows()[std::size_t(row)];
  if (r.existing) return;
  auto* menu = new shared::Menu("import-auth-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setMinimumWidth(shared::kit_style().px(20));
  const auto choose = [this, row](ImportAuth a) { return [this, row, a] { model_->set_auth(row, a); }; };
  const auto item = [&](const char* id, const QString& label, ImportAuth a) {
    menu->add_check_item(id, label, r.auth == a, choose(a));
  };
  item("import-auth-no-password", i18n::localize("host.auth.no_password"), auth::NoPassword{});
  item("import-auth-password", i18n::localize("host.auth.password"), auth::Password{});
  menu->add_separator_once();
  if (r.host.identity_file) {
    ImportRow keyed = r;
    keyed.auth = auth::NewKeyCredential{};
    item("import-auth-new-key", model_->auth_label(keyed), auth::NewKeyCredential{});
  }
  const bool telnet = r.host.protocol == ImportProtocol::Telnet;
  for (const auto& credential : store_->data().credentials) {
    if (telnet && credential.kind != hosts::CredentialKind::Password) continue;
    const std::string id = "import-auth-credential:" + std::to_string(credential.id);
    item(id.c_str(), credential_option_label(credential, store_->data().keys_folder),
         auth::StoredCredential{credential.id});
  }
  const QRect cell = table_->visualRect(model_->index(row, kAuth));
  menu->setMinimumWidth(std::max(menu->minimumWidth(), cell.width()));
  menu->popup(table_->viewport()->mapToGlobal(cell.bottomLeft()));
}

bool ImportDialog::commit() {
  if (selected_count(model_->rows()) == 0) return false;
  auto plan = build_import_plan(store_->data(), model_->rows());
  if (!plan) {
    // A refused group is the group cell's to mend; a refused host's address is not edited
    // here, so its row is shown by its name.
    const bool group = !std::holds_alternative<plan_stop::BadHost>(plan.error().why);
    const int row = int(plan.error().row);
    const QModelIndex cell = model_->index(row, group ? kGroup : kName);
    table_->scrollTo(cell);
    table_->setCurrentIndex(cell);
    sync_row(row);
    auto* input = group ? dynamic_cast<shared::TextInput*>(table_->indexWidget(cell)) : nullptr;
    notify_error(window(), plan_stop_text(plan.error()), input);
    if (input) input->setFocus(Qt::OtherFocusReason);
    return false;
  }
  const auto result = store_->update([&](hosts::HostData& d) { return apply_import_plan(d, std::move(*plan)); });
  if (!result.saved) {
    notify_error(window(), i18n::localize("host.store.not_saved.batch", {{"error", refused_text(result.refused)}}));
    return false;
  }
  QWidget* shown_in = parentWidget() ? parentWidget()->window() : window();
  for (const auto& error : result.keys_not_copied)
    notify_error(shown_in, i18n::localize("host.import.key_not_copied",
                                          {{"error", host::describe_key_file_error(error).toStdString()}}));
  if (on_imported_)
    on_imported_(ImportOutcome{result.hosts, result.credentials, source_, !result.keys_not_copied.empty()});
  return true;
}

QString ImportDialog::note_text() const {
  std::vector<std::string> pieces = {i18n::localize(texts_of(source_).note).toStdString()};
  if (const auto* loaded = std::get_if<load::Loaded>(&state_); loaded && loaded->hashed_skipped > 0)
    pieces.push_back(counted("host.import.note.hashed", loaded->hashed_skipped).toStdString());
  return QString::fromStdString(i18n::join_with_spaces(pieces).value_or(""));
}

QString ImportDialog::counts_text() const {
  if (!std::holds_alternative<load::Loaded>(state_)) return {};
  const auto& rows = model_->rows();
  const auto existing = std::count_if(rows.begin(), rows.end(), [](const ImportRow& r) { return r.existing; });
  QStringList pieces = {counted("host.import.count.found", rows.size())};
  if (existing > 0) pieces << counted("host.import.count.existing", std::uint64_t(existing));
  pieces << counted("host.import.count.selected", selected_count(rows));
  return pieces.join(QStringLiteral(" \u00B7 "));
}

QString ImportDialog::empty_text() const {
  if (std::holds_alternative<load::Loading>(state_)) return i18n::localize("host.import.loading");
  if (std::holds_alternative<load::Missing>(state_))
    return i18n::localize("host.import.missing", {{"path", source_path_text().toStdString()}});
  if (const auto* failed = std::get_if<load::Failed>(&state_))
    return i18n::localize("host.import.failed", {{"error", failed->error}});
  return i18n::localize(texts_of(source_).empty);
}

void ImportDialog::refresh() {
  const bool list = std::holds_alternative<load::Loaded>(state_) && !model_->rows().empty();
  empty_->setVisible(!list);
  // Tab passes over a table with nothing to act on.
  table_->setFocusPolicy(list ? Qt::StrongFocus : Qt::NoFocus);
  // The first row's tick, not its name: the view would hand the keys to a cell's input.
  if (list && !table_->currentIndex().isValid()) table_->setCurrentIndex(model_->index(0, kSelect));
  if (list) sync_row_editors();
  refresh_texts();
}

void ImportDialog::refresh_texts() {
  note_->setText(note_text());
  const QString path = source_path_text();
  source_label_->set_full_text(i18n::localize("host.import.source", {{"path", path.toStdString()}}));
  source_label_->setToolTip(path);
  counts_->setText(counts_text());
  empty_->setText(empty_text());
  empty_->setAccessibleName(empty_->text());
  const std::size_t selected = selected_count(model_->rows());
  if (auto* commit_button = footer() ? footer()->confirm_button() : nullptr) {
    commit_button->set_label(counted("host.import.commit", selected));
    commit_button->setEnabled(selected > 0);
  }
  QSignalBlocker quiet(select_all_);
  select_all_->setChecked(model_->all_selected());
  select_all_->setEnabled(model_->any_selectable());
  const auto* header = table_->horizontalHeader();
  const QSize box = select_all_->sizeHint();
  select_all_->setGeometry(header->sectionViewportPosition(kSelect) + (header->sectionSize(kSelect) - box.width()) / 2,
                           (header->height() - box.height()) / 2, box.width(), box.height());
}

bool ImportDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && parentWidget() && watched == parentWidget()->window()) fit_to_window();
  return shared::Dialog::eventFilter(watched, event);
}

void ImportDialog::changeEvent(QEvent* event) {
  shared::Dialog::changeEvent(event);
  if (event->type() != QEvent::LanguageChange) return;
  setWindowTitle(i18n::localize(texts_of(source_).title));
  choose_->set_label(
      i18n::localize(texts_of(source_).folder ? "host.import.choose_folder" : "host.import.choose_file"));
  select_all_->setAccessibleName(i18n::localize("host.import.select_all"));
  refresh_texts();
  // The inputs' placeholders and names are set when they are made: made again, they speak
  // the new language. What was typed is in the rows already.
  for (int row = 0; row < int(model_->rows().size()); ++row)
    for (int column : {kName, kGroup, kUser})
      if (table_->isPersistentEditorOpen(model_->index(row, column)))
        table_->closePersistentEditor(model_->index(row, column));
  sync_row_editors();
}

ImportDialog* open_import_dialog(ImportSource source, std::optional<fs::path> ssh_folder,
                                 std::shared_ptr<HostStore> store,
                                 std::function<void(const ImportOutcome&)> on_imported, QWidget* parent) {
  auto* dialog = new ImportDialog(source, std::move(ssh_folder), std::move(store), std::move(on_imported), parent);
  dialog->open();
  return dialog;
}

}  // namespace korvane::host::qt

#include "credential/credential_panel.h"

#include <QLineEdit>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/actions/action_binding.h"
#include "credential/credential_texts.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/empty_state.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/new_item_selection.h"
#include "shared/panel_title.h"
#include "shared/plain_text.h"
#include "shared/row_tooltip.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "ui/keymap/key_context.h"

namespace korvane::credential {
namespace {

using app::ActionId;

// Two lines per row: the name, and under it the detail in the muted colour.
const char* kind_icon(hosts::CredentialKind kind) {
  switch (kind) {
    case hosts::CredentialKind::Password: return "icons/rectangle-ellipsis.svg";
    case hosts::CredentialKind::Key: return "icons/file-key.svg";
    case hosts::CredentialKind::Agent: return "icons/user-round-key.svg";
  }
  return "icons/key-round.svg";
}

// A row: the kind's icon in a box of its own, then the name over the detail.
class RowDelegate : public shared::PlainItemDelegate {
 public:
  RowDelegate(const std::vector<CredentialRow>& rows, QObject* parent) : PlainItemDelegate(parent), rows_(rows) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    const auto& style = shared::kit_style();
    return {option.rect.width(), option.fontMetrics.height() * 2 + style.px(0.75)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    base.widget->style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);
    const auto& style = shared::kit_style();
    QRect area = option.rect.adjusted(style.px(0.5), style.px(0.375), -style.px(0.5), -style.px(0.375));
    const int line = option.fontMetrics.height();
    const bool selected = option.state & QStyle::State_Selected;
    const QColor muted = selected ? option.palette.color(QPalette::HighlightedText)
                                  : style.color("muted.foreground", option.palette.color(QPalette::PlaceholderText));
    painter->save();
    if (index.row() >= 0 && index.row() < static_cast<int>(rows_.size())) {
      const int box = style.px(1.25), side = style.px(1);
      const QRect icon(area.left() + (box - side) / 2, area.center().y() - side / 2, side, side);
      shared::paint_icon(*painter, icon, kind_icon(rows_[static_cast<std::size_t>(index.row())].kind), muted);
      area.setLeft(area.left() + box + style.px(0.5));
    }
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QRect(area.left(), area.top(), area.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, area.width()));
    painter->setPen(muted);
    const QString detail = index.siblingAtColumn(1).data().toString();
    painter->drawText(QRect(area.left(), area.top() + line, area.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(detail, Qt::ElideRight, area.width()));
    painter->restore();
  }

 private:
  const std::vector<CredentialRow>& rows_;
};

}  // namespace

std::optional<CredentialRow> credential_row_for_query(const hosts::Credential& c, const QString& query,
                                                      const hosts::HostData& data) {
  if (!credential_matches_query(c, query)) return std::nullopt;
  const QString summary = credential_summary_text(c, data.keys_folder);
  const std::uint64_t n = credential_usage_count(data, c.id);
  const std::string s = summary.toStdString();
  const QString detail = n == 0 ? summary : count_text("credential.panel.detail", n, {{"summary", s}});
  return CredentialRow{QString::fromUtf8(c.name), detail, c.key_path, c.id, c.kind};
}

CredentialPanel::CredentialPanel(std::shared_ptr<host::HostStore> store, QWidget* parent)
    : QWidget(parent), store_(std::move(store)) {
  ui::set_element_id(this, "credential-panel");
  ui::set_key_context(this, "CredentialPanel");
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  // The hosts page's margins, so that the pages' headers and searches line up.
  set_gaps();
  // The page's header, as the hosts page has one.
  auto* header = new QHBoxLayout;
  header->addWidget(build_title(), 1);
  header->addWidget(build_new_button());
  column->addLayout(header);

  search_ = new shared::TextInput("credential-search", i18n::localize("credential.panel.search"), this);
  search_->addAction(shared::kit_icon("icons/search.svg", "muted.foreground"), QLineEdit::LeadingPosition);
  column->addWidget(search_);

  pages_ = new QStackedWidget(this);
  column->addWidget(pages_, 1);
  list_ = new shared::ListView("credential-list", pages_);
  list_->set_bare(true);
  list_->setUniformItemSizes(true);
  list_->setItemDelegate(new RowDelegate(rows_, list_));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  model_ = new shared::RowsModel({QString(), QString()}, 0, nullptr, list_);
  list_->setModel(model_);
  pages_->addWidget(list_);

  auto* empty =
      new shared::EmptyState("credential-empty", "icons/key-round.svg", i18n::localize("credential.panel.empty"),
                             i18n::localize("credential.panel.empty_hint"), pages_);
  auto* new_button = new shared::Button("credential-empty-new", i18n::localize("credential.menu.new"));
  new_button->set_size(shared::ButtonSize::Small);
  new_button->set_icon("icons/plus.svg");
  new_button->on_click([this] { dispatch(static_cast<int>(ActionId::NewCredential)); });
  empty->add_action(new_button);
  auto* generate_button = new shared::Button("credential-empty-generate", i18n::localize("credential.menu.generate"));
  generate_button->set_size(shared::ButtonSize::Small);
  generate_button->set_icon("icons/key-round.svg");
  generate_button->on_click([this] { dispatch(static_cast<int>(ActionId::GenerateCredentialKey)); });
  empty->add_action(generate_button);
  empty_ = empty;
  pages_->addWidget(empty_);

  shared::with_row_tooltip(
      list_, "credential-tooltip", [this](const QModelIndex& index) -> std::optional<shared::RowNoteLine> {
        if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return std::nullopt;
        const auto& row = rows_[static_cast<std::size_t>(index.row())];
        return shared::row_note_line("credential-tooltip",
                                     {row.detail, QString::fromUtf8(row.key_path.value_or("")), false});
      });

  for (const auto& c : store_->data().credentials) known_ids_.insert(c.id);
  subscription_ = store_->observe([this] { on_store_changed(); });
  search_->on_change([this](const QString& text) {
    query_ = text;
    refresh();
  });
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    if (syncing_ || !current.isValid() || current.row() >= static_cast<int>(rows_.size())) return;
    selected_ = rows_[static_cast<std::size_t>(current.row())].id;
  });
  // Enter in the list and a double click open the row's credential.
  list_->on_activate([this](int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    selected_ = rows_[static_cast<std::size_t>(row)].id;
    dispatch(static_cast<int>(ActionId::EditCredential), selected_);
  });
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QModelIndex index = list_->indexAt(pos);
    std::optional<hosts::Id> target;
    if (index.isValid() && index.row() < static_cast<int>(rows_.size())) {
      target = rows_[static_cast<std::size_t>(index.row())].id;
      selected_ = target;
      show_selection();
      setFocus();
    }
    auto* menu = build_context_menu(target);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list_->viewport()->mapToGlobal(pos));
  });

  app::on_action(this, ActionId::SelectNextCredential, [this](const app::Action&) { move_credential_selection(true); });
  app::on_action(this, ActionId::SelectPreviousCredential,
                 [this](const app::Action&) { move_credential_selection(false); });
  app::on_action(this, ActionId::EditSelectedCredential, [this](const app::Action&) { edit_selected_credential(); });
  refresh();
}

CredentialPanel::~CredentialPanel() {
  store_->unobserve(subscription_);
}

std::vector<CredentialRow> CredentialPanel::visible_credential_rows() const {
  std::vector<CredentialRow> rows;
  const auto& host_data = store_->data();
  for (const auto& c : host_data.credentials)
    if (auto row = credential_row_for_query(c, query_, host_data)) rows.push_back(std::move(*row));
  return rows;
}

void CredentialPanel::move_credential_selection(bool next) {
  const auto rows = visible_credential_rows();
  if (rows.empty()) return;
  const auto n = rows.size();
  auto at =
      std::find_if(rows.begin(), rows.end(), [&](const CredentialRow& r) { return selected_ && r.id == *selected_; });
  std::size_t index = next ? 0 : n - 1;
  if (at != rows.end()) {
    const auto i = static_cast<std::size_t>(at - rows.begin());
    index = next ? std::min(i + 1, n - 1) : (i == 0 ? 0 : i - 1);
  }
  selected_ = rows[index].id;
  show_selection(true);
}

void CredentialPanel::edit_selected_credential() {
  // The selection need not be listed: a search may hide it.
  if (selected_) dispatch(static_cast<int>(ActionId::EditCredential), selected_);
}

shared::Menu* CredentialPanel::build_context_menu(std::optional<hosts::Id> target) {
  auto* menu = new shared::Menu("credential-menu", this);
  const hosts::Credential* c = target ? store_->data().find_credential(*target) : nullptr;
  if (c) {
    const hosts::Id id = c->id;
    menu->add_item("credential-menu-edit", i18n::localize("credential.menu.edit"),
                   [this, id] { dispatch(static_cast<int>(ActionId::EditCredential), id); });
    if (c->kind == hosts::CredentialKind::Key)
      menu->add_item("credential-menu-copy-public-key", i18n::localize("credential.menu.copy_public_key"),
                     [this, id] { dispatch(static_cast<int>(ActionId::CopyCredentialPublicKey), id); });
    menu->add_separator_once();
    menu->add_item("credential-menu-delete", i18n::localize("common.delete"),
                   [this, id] { dispatch(static_cast<int>(ActionId::DeleteCredential), id); });
  } else {
    auto* add = menu->add_item("credential-menu-new", i18n::localize("credential.menu.new"),
                               [this] { dispatch(static_cast<int>(ActionId::NewCredential)); });
    add->setIcon(shared::kit_icon("icons/plus.svg"));
    auto* generate = menu->add_item("credential-menu-generate", i18n::localize("credential.menu.generate"),
                                    [this] { dispatch(static_cast<int>(ActionId::GenerateCredentialKey)); });
    generate->setIcon(shared::kit_icon("icons/key-round.svg"));
  }
  return menu;
}

QWidget* CredentialPanel::build_title() {
  return new shared::PanelTitle("credential-panel-title", "icons/key-round.svg",
                                i18n::localize("credential.panel.title"));
}

shared::IconButton* CredentialPanel::build_new_button() {
  auto* button = new shared::IconButton("new-credential", "icons/plus.svg", i18n::localize("credential.menu.new"));
  button->on_click([this] { dispatch(static_cast<int>(ActionId::NewCredential)); });
  return button;
}

void CredentialPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  // The gaps follow the interface font size, as in a panel made at the new size.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) set_gaps();
  QWidget::changeEvent(event);
}

void CredentialPanel::set_gaps() {
  const int gap = shared::kit_style().px(0.5);
  layout()->setContentsMargins(gap, gap, gap, gap);
  layout()->setSpacing(gap);
}

void CredentialPanel::retranslate() {
  if (auto* title = findChild<shared::PanelTitle*>(QStringLiteral("credential-panel-title")))
    title->set_text(i18n::localize("credential.panel.title"));
  if (auto* add = findChild<shared::IconButton*>(QStringLiteral("new-credential"))) {
    shared::set_plain_tooltip(add, i18n::localize("credential.menu.new"));
    add->setAccessibleName(i18n::localize("credential.menu.new"));
  }
  const std::pair<const char*, const char*> buttons[] = {{"credential-empty-new", "credential.menu.new"},
                                                         {"credential-empty-generate", "credential.menu.generate"}};
  for (const auto& [id, key] : buttons)
    if (auto* button = findChild<shared::Button*>(QString::fromLatin1(id))) button->set_label(i18n::localize(key));
  refresh();
}

void CredentialPanel::on_store_changed() {
  std::vector<hosts::Id> ids;
  for (const auto& c : store_->data().credentials) ids.push_back(c.id);
  selected_ = shared::select_new_item(known_ids_, ids, selected_);
  refresh();
}

void CredentialPanel::refresh() {
  // Read at every refresh, so a change of language shows at the next one.
  search_->setPlaceholderText(i18n::localize("credential.panel.search"));
  rows_ = visible_credential_rows();
  syncing_ = true;
  model_->set_rows(static_cast<int>(rows_.size()), [this](int row, int column) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return QString();
    const auto& r = rows_[static_cast<std::size_t>(row)];
    return column == 0 ? r.name : r.detail;
  });
  syncing_ = false;
  // One box for both: no credential at all offers to make one; a search that finds none
  // says only that.
  const bool none = store_->data().credentials.empty();
  if (none || rows_.empty()) {
    empty_->set_texts(i18n::localize(none ? "credential.panel.empty" : "credential.panel.no_matches"),
                      none ? i18n::localize("credential.panel.empty_hint") : QString());
    for (const char* id : {"credential-empty-new", "credential-empty-generate"})
      if (auto* button = empty_->findChild<shared::Button*>(QString::fromLatin1(id))) button->setVisible(none);
    if (auto* hint = empty_->findChild<QLabel*>(QStringLiteral("empty-description"))) hint->setVisible(none);
    pages_->setCurrentWidget(empty_);
  } else {
    pages_->setCurrentWidget(list_);
  }
  show_selection();
}

void CredentialPanel::show_selection(bool scroll) {
  syncing_ = true;
  auto at =
      std::find_if(rows_.begin(), rows_.end(), [&](const CredentialRow& r) { return selected_ && r.id == *selected_; });
  if (at == rows_.end()) {
    list_->selectionModel()->clear();
  } else {
    const QModelIndex index = model_->index(static_cast<int>(at - rows_.begin()), 0);
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    if (scroll) list_->scrollTo(index);
  }
  syncing_ = false;
}

void CredentialPanel::dispatch(int action, std::optional<hosts::Id> id) {
  const auto which = static_cast<ActionId>(action);
  auto value = id ? app::action_value(which, app::RecordId{static_cast<std::uint64_t>(*id)}) : app::action_value(which);
  ui::dispatch_action(this, value);
}

}  // namespace korvane::credential

#include "host/host_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <algorithm>
#include <tuple>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "base/unicode.h"
#include "host/host_tree_model.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/address.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/empty_state.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/plain_text.h"
#include "ui/after_first_paint.h"
#include "ui/element_id.h"
#include "ui/keymap/key_context.h"

namespace korvane::host {
namespace {

using app::ActionId;

// Indents a row by its depth, draws a group's chevron and a host's address after its name.
// A group's name stands after its chevron; a host has none, and its name starts at its
// depth's indent: a top-level host then never reads as a member of the group above it.
class HostRowDelegate : public shared::PlainItemDelegate {
 public:
  using PlainItemDelegate::PlainItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& style = shared::kit_style();
    const int depth = index.data(HostRowsModel::DepthRole).toInt();
    const bool group = index.data(HostRowsModel::GroupRole).toBool();
    const int step = style.px(1.0);
    // The row's background and selection run the full width; the text starts at its depth.
    QStyleOptionViewItem full = option;
    initStyleOption(&full, index);
    full.text.clear();
    full.font = option.font;
    const QWidget* widget = option.widget;
    (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &full, painter, widget);
    // The list's grey alone is hard to tell from a hovered row, most of all in the dark
    // theme.
    if (option.state & QStyle::State_Selected) {
      const QRect bar(option.rect.left(), option.rect.top(), style.px(0.1875), option.rect.height());
      painter->fillRect(bar, style.color("primary.background", option.palette.color(QPalette::Highlight)));
    }
    const QStyleOptionViewItem shifted = name_option(option, index);
    if (group) {
      const QRect chevron(option.rect.left() + depth * step, option.rect.top(), step, option.rect.height());
      const bool open = index.data(HostRowsModel::ExpandedRole).toBool();
      painter->save();
      painter->setPen(style.color("muted.foreground", option.palette.color(QPalette::PlaceholderText)));
      painter->drawText(chevron, Qt::AlignCenter, open ? QStringLiteral("▾") : QStringLiteral("▸"));
      painter->restore();
    }
    PlainItemDelegate::paint(painter, shifted, index);
    const QString detail = index.data(HostRowsModel::DetailRole).toString();
    if (detail.isEmpty()) return;
    const QString label = index.data(Qt::DisplayRole).toString();
    QFont font = index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>() : option.font;
    const int used = QFontMetrics(font).horizontalAdvance(label) + style.px(0.75);
    QRect rest = shifted.rect.adjusted(used + style.px(0.25), 0, -style.px(0.25), 0);
    if (rest.width() <= 0) return;
    painter->save();
    painter->setPen(style.color("muted.foreground", option.palette.color(QPalette::PlaceholderText)));
    painter->drawText(rest, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(option.font).elidedText(detail, Qt::ElideRight, rest.width()));
    painter->restore();
  }

  // A name cut with "…" is read whole in the row's tooltip, above the address.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid() || !name_cut(option, index))
      return PlainItemDelegate::helpEvent(event, view, option, index);
    QString tip = index.data(Qt::DisplayRole).toString();
    if (const QString detail = index.data(Qt::ToolTipRole).toString(); !detail.isEmpty()) tip += u'\n' + detail;
    QToolTip::showText(event->globalPos(), shared::plain_tooltip(tip), view->viewport(), option.rect);
    return true;
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = PlainItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), shared::kit_style().px(1.75)));
    return size;
  }

 private:
  // The row as its name is drawn: from its depth's indent, after a group's chevron.
  static QStyleOptionViewItem name_option(const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto& style = shared::kit_style();
    const int step = style.px(1.0);
    const int depth = index.data(HostRowsModel::DepthRole).toInt();
    const bool group = index.data(HostRowsModel::GroupRole).toBool();
    QStyleOptionViewItem shifted = option;
    shifted.rect.setLeft(option.rect.left() + depth * step + (group ? step : 0) + style.px(0.25));
    return shifted;
  }

  // Whether the name is wider than the room the style gives it, less the margins it keeps
  // on either side of a text it cuts.
  bool name_cut(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem shifted = name_option(option, index);
    initStyleOption(&shifted, index);
    const QWidget* widget = option.widget;
    const QStyle* qstyle = widget ? widget->style() : QApplication::style();
    const QRect text = qstyle->subElementRect(QStyle::SE_ItemViewItemText, &shifted, widget);
    const int margin = qstyle->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return QFontMetrics(shifted.font).horizontalAdvance(shifted.text) > text.width() - 2 * margin;
  }
};

app::RecordId record(hosts::Id id) {
  return app::RecordId{static_cast<std::uint64_t>(id)};
}

}  // namespace

hosts::HostDrop host_drop_of(const app::DropPlace& place) {
  using app::DropPlaceKind;
  switch (place.kind) {
    case DropPlaceKind::BeforePeer:
    case DropPlaceKind::AfterPeer:
      return hosts::HostDropBeside{
          {place.peer_kind == kGroupRowKind ? hosts::HostNodeKind::Group : hosts::HostNodeKind::Host,
           static_cast<hosts::Id>(place.id)},
          place.kind == DropPlaceKind::AfterPeer};
    case DropPlaceKind::IntoGroup: return hosts::HostDropInto{static_cast<hosts::Id>(place.id)};
    case DropPlaceKind::Nowhere: break;
  }
  return hosts::HostDropTopLevel{};
}

void build_host_context_menu(QMenu& menu, const hosts::HostData& data, hosts::HostNode node, QWidget* dispatcher) {
  auto* kit = dynamic_cast<shared::Menu*>(&menu);
  auto add = [&](std::string_view id, std::string_view key, ActionId action, app::Payload payload) {
    auto run = [dispatcher, action, payload] { ui::dispatch_action(dispatcher, app::action_value(action, payload)); };
    if (kit) {
      kit->add_item(id, i18n::localize(key), run);
    } else {
      QAction* entry = menu.addAction(i18n::localize(key), run);
      entry->setObjectName(QString::fromUtf8(id.data(), static_cast<int>(id.size())));
    }
  };
  auto plain = [&](std::string_view id, std::string_view key, ActionId action) {
    add(id, key, action, std::monostate{});
  };
  if (node.kind == hosts::HostNodeKind::Host) {
    // A temporary host (a recent row of an open one) has the same menu.
    const hosts::Host* host = data.find_any_host(node.id);
    if (!host) return;
    add("host-menu-connect", "host.menu.connect", ActionId::ConnectHost, record(node.id));
    if (host->is_ssh()) add("host-menu-open-sftp", "host.menu.open_sftp", ActionId::OpenExplorer, record(node.id));
    menu.addSeparator();
    add("host-menu-edit", "host.menu.edit_host", ActionId::EditHost, record(node.id));
    add("host-menu-duplicate", "host.menu.duplicate", ActionId::DuplicateHost, record(node.id));
    add("host-menu-copy-address",
        hosts::is_ip_literal(host->address) ? "host.menu.copy_ip" : "host.menu.copy_host_name",
        ActionId::CopyHostAddress, record(node.id));
    add("host-menu-copy-id", "host.menu.copy_id", ActionId::CopyHostId, record(node.id));
    menu.addSeparator();
    add("host-menu-delete", "common.delete", ActionId::DeleteHost, record(node.id));
    return;
  }
  add("host-menu-connect-group", "host.menu.connect_group", ActionId::ConnectGroup, record(node.id));
  menu.addSeparator();
  add("host-menu-new-host-in-group", "host.menu.new_host", ActionId::NewHostInGroup, record(node.id));
  add("host-menu-new-subgroup", "host.menu.new_subgroup", ActionId::NewChildGroup, record(node.id));
  add("host-menu-rename-group", "host.menu.rename_group", ActionId::RenameGroup, record(node.id));
  add("host-menu-export-group", "host.menu.export_ssh_config", ActionId::ExportGroupSshConfig, record(node.id));
  menu.addSeparator();
  plain("host-menu-expand-all", "host.menu.expand_all", ActionId::ExpandAllGroups);
  plain("host-menu-collapse-all", "host.menu.collapse_all", ActionId::CollapseAllGroups);
  menu.addSeparator();
  add("host-menu-delete-group", "host.menu.delete_group", ActionId::DeleteGroup, record(node.id));
}

HostPanel::HostPanel(std::shared_ptr<HostStore> store, QWidget* parent, QWidget* clear_button_after_paint_of)
    : QWidget(parent), store_(std::move(store)) {
  ui::set_element_id(this, "host-panel");
  ui::set_key_context(this, "HostPanel");
  auto* layout = new QVBoxLayout(this);
  set_gaps();

  auto* header = new QHBoxLayout;
  // Where a tool sidebar leaves the panel less room than its buttons and its title take, the
  // gaps between them give way first, then the title, cut with "…".
  title_ = new shared::ElidedLabel("host-panel-title", {}, this);
  title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  shared::set_text_size(title_, "heading");
  header->addWidget(title_, 1);
  // Made in the order they are shown, which is their Tab order.
  // Quick connect opens its own window; the panel only asks for it. Its icon is the title
  // bar's for the same window: the lightning stands for a temporary connection.
  quick_ = new shared::IconButton("quick-connect", "icons/search.svg", {}, this);
  quick_->on_click([this] { dispatch(ActionId::QuickConnect); });
  new_group_ = new shared::IconButton("new-group", "icons/folder-plus.svg", {}, this);
  new_group_->on_click([this] { dispatch(ActionId::NewGroup); });
  new_host_ = new shared::IconButton("new-host", "icons/file-plus.svg", {}, this);
  new_host_->on_click([this] { dispatch(ActionId::NewHost); });
  header->addWidget(quick_);
  header->addWidget(new_group_);
  header->addWidget(new_host_);
  layout->addLayout(header);
  header_ = header;

  search_ = new shared::TextInput("host-search", {}, this);
  search_->on_change([this](const QString&) { refilter(); });
  search_->installEventFilter(this);
  layout->addWidget(search_);

  tree_ = new shared::TreeView("host-tree", this);
  ui::set_key_context(tree_, "HostTree");
  tree_->set_bare(true);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(false);
  tree_->setIndentation(0);
  tree_->setItemDelegate(new HostRowDelegate(tree_));
  tree_->setDragEnabled(true);
  tree_->setAcceptDrops(true);
  tree_->setDropIndicatorShown(true);
  tree_->setDragDropMode(QAbstractItemView::DragDrop);
  tree_->setDefaultDropAction(Qt::MoveAction);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  model_ = new HostRowsModel(this);
  model_->on_move = [this](const app::MoveNode& move) { dispatch(ActionId::MoveHostNode, move); };
  tree_->setModel(model_);
  tree_->on_activate([this](const QModelIndex& index) { activate(index); });
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { show_menu(at); });
  layout->addWidget(tree_, 1);
  layout->addWidget(build_empty_state(), 1);
  setFocusProxy(tree_);
  retranslate();

  app::on_action(tree_, ActionId::ConnectSelected, [this](const app::Action&) { activate(tree_->currentIndex()); });
  app::on_action(tree_, ActionId::SelectPreviousHostRow, [this](const app::Action&) { step_selection(-1); });
  app::on_action(tree_, ActionId::SelectNextHostRow, [this](const app::Action&) { step_selection(1); });
  app::on_action(tree_, ActionId::CollapseSelectedGroup,
                 [this](const app::Action&) { set_selected_group_expanded(false); });
  app::on_action(tree_, ActionId::ExpandSelectedGroup,
                 [this](const app::Action&) { set_selected_group_expanded(true); });

  subscription_ = store_->observe([this] { on_store_changed(); });
  // The rows are in the window's first frame, not filled in after it. The search's clear
  // button waits for that frame: the first one of a run looks its icon up, and it shows
  // only once something is typed.
  on_store_changed();
  // Laid out before the window first paints, not from inside that paint: the scroll bar
  // then takes its range in the same frame as the rows, not in one after it.
  tree_->doItemsLayout();
  if (clear_button_after_paint_of) {
    ui::after_first_paint(clear_button_after_paint_of, [search = QPointer<shared::TextInput>(search_)] {
      if (search) search->setClearButtonEnabled(true);
    });
  } else {
    search_->setClearButtonEnabled(true);
  }
}

HostPanel::~HostPanel() {
  store_->unobserve(subscription_);
}

void HostPanel::dispatch(ActionId id, app::Payload payload) {
  ui::dispatch_action(this, app::action_value(id, std::move(payload)));
}

QWidget* HostPanel::build_empty_state() {
  auto* empty = new shared::EmptyState("host-empty", "icons/server.svg", i18n::localize("host.panel.empty"),
                                       i18n::localize("host.panel.empty_hint"), this);
  // As on the credentials page, the empty list offers the action that fills it.
  empty_add_ = new shared::Button("host-empty-new", {});
  empty_add_->set_size(shared::ButtonSize::Small);
  empty_add_->set_icon("icons/plus.svg");
  empty_add_->on_click([this] { dispatch(ActionId::NewHost); });
  empty->add_action(empty_add_);
  empty->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(empty, &QWidget::customContextMenuRequested, this,
          [this, empty](const QPoint& at) { show_background_menu(empty->mapToGlobal(at)); });
  empty->hide();
  empty_ = empty;
  return empty;
}

void HostPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  // The gaps follow the interface font size, as in a panel made at the new size.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) set_gaps();
  QWidget::changeEvent(event);
}

void HostPanel::set_gaps() {
  const int gap = shared::kit_style().px(0.5);
  layout()->setContentsMargins(gap, gap, gap, gap);
  layout()->setSpacing(gap);
  fit_header();
}

void HostPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit_header();
}

// The header's gaps are what its room lacks for the whole title beside the buttons, up to
// the panel's own gap: a word cut to its first letter reads as nothing.
void HostPanel::fit_header() {
  if (!header_) return;
  const int gap = shared::kit_style().px(0.5);
  const QMargins margins = layout()->contentsMargins();
  int used = title_->sizeHint().width();
  int gaps = 0;
  const QWidget* const buttons[] = {quick_, new_group_, new_host_};
  for (const QWidget* button : buttons) {
    if (button->isHidden()) continue;
    used += button->sizeHint().width();
    ++gaps;
  }
  const int spare = width() - margins.left() - margins.right() - used;
  const int spacing = gaps == 0 ? gap : std::clamp(spare / gaps, 0, gap);
  if (spacing == header_->spacing()) return;
  header_->setSpacing(spacing);
  layout()->activate();
}

void HostPanel::retranslate() {
  title_->set_full_text(i18n::localize("host.panel.title"));
  title_->setText(title_->full_text());
  fit_header();
  const std::pair<shared::IconButton*, const char*> buttons[] = {
      {quick_, "host.quick_connect.title"}, {new_group_, "host.menu.new_group"}, {new_host_, "host.menu.new_host"}};
  for (const auto& [button, key] : buttons) {
    shared::set_plain_tooltip(button, i18n::localize(key));
    button->setAccessibleName(i18n::localize(key));
  }
  search_->setPlaceholderText(i18n::localize("host.panel.search"));
  empty_->set_texts(i18n::localize("host.panel.empty"), i18n::localize("host.panel.empty_hint"));
  empty_add_->set_label(i18n::localize("host.menu.new_host"));
}

void HostPanel::show_empty_state(bool empty) {
  const bool had_focus = focusProxy() && focusProxy()->hasFocus();
  tree_->setVisible(!empty);
  empty_->setVisible(empty);
  setFocusProxy(empty ? static_cast<QWidget*>(empty_add_) : tree_);
  if (had_focus) setFocus();
}

void HostPanel::on_store_changed() {
  const auto& host_data = store_->data();
  show_empty_state(host_data.hosts.empty() && host_data.groups.empty());
  const auto keep = selected();
  const int kept_row = keep ? tree_->currentIndex().row() : -1;
  const bool tree_had_focus = tree_->hasFocus();
  // The model points into the tree: it lets go of the old one before it goes.
  model_->set_rows(nullptr, nullptr, false);
  all_ = HostTree(store_->data());
  shown_.clear();
  refilter(keep);
  if (!keep || row_of(*keep) >= 0) return;
  // The selected row is gone (deleted): its place goes to the row after it, so that the
  // keys go on from there; with no row left, to the search that found it.
  if (shown_count() > 0) return select_row(std::min(kept_row, shown_count() - 1));
  if (tree_had_focus && searching_) search_->setFocus(Qt::OtherFocusReason);
}

void HostPanel::refilter() {
  refilter(selected());
}

void HostPanel::refilter(std::optional<hosts::HostNode> keep) {
  const std::string search = search_->text().toStdString();
  shown_ = all_.shown(search);
  searching_ = !base::is_blank(search);
  model_->set_rows(&all_, &shown_, searching_);
  if (keep) {
    const int row = row_of(*keep);
    if (row >= 0) tree_->setCurrentIndex(model_->index(row, 0));
  }
}

int HostPanel::row_of(hosts::HostNode node) const {
  for (int r = 0; r < shown_count(); ++r)
    if (row_at(r).node == node) return r;
  return -1;
}

std::optional<hosts::HostNode> HostPanel::selected() const {
  const QModelIndex current = tree_->currentIndex();
  if (!current.isValid() || current.row() >= shown_count()) return std::nullopt;
  return row_at(current.row()).node;
}

void HostPanel::select_row(int row) {
  if (row < 0 || row >= shown_count()) return;
  const QModelIndex index = model_->index(row, 0);
  tree_->setCurrentIndex(index);
  tree_->scrollTo(index);
}

void HostPanel::focus_search() {
  search_->setFocus(Qt::ShortcutFocusReason);
  search_->selectAll();
}

bool HostPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) return search_key(key->key());
  }
  return QWidget::eventFilter(watched, event);
}

// Down leaves for the tree, at its first host (a search's groups only frame the hits);
// Escape clears a search and, with nothing to clear, goes on to whoever holds the panel.
bool HostPanel::search_key(int key) {
  if (key == Qt::Key_Escape) {
    if (search_->text().isEmpty()) return false;
    search_->clear();
    return true;
  }
  if (key != Qt::Key_Down) return false;
  if (shown_count() == 0) return false;
  int first = 0;
  while (first < shown_count() && row_at(first).node.kind != hosts::HostNodeKind::Host) ++first;
  select_row(first < shown_count() ? first : 0);
  tree_->setFocus(Qt::TabFocusReason);
  return true;
}

void HostPanel::set_details_shown(bool shown) {
  model_->set_details_shown(shown);
}

void HostPanel::set_active_host(std::optional<hosts::Id> host_id, bool saved) {
  active_ = saved ? host_id : std::nullopt;
  model_->set_active_host(active_);
}

void HostPanel::reveal(hosts::HostNode node) {
  const auto& host_data = store_->data();
  std::optional<hosts::Id> group;
  if (node.kind == hosts::HostNodeKind::Host) {
    const hosts::Host* host = host_data.find_host(node.id);
    if (!host) return;
    group = host->group_id;
  } else {
    for (const auto& g : host_data.groups)
      if (g.id == node.id) group = g.parent_id;
  }
  std::vector<hosts::Id> closed;
  for (std::size_t steps = 0; group && steps <= host_data.groups.size(); ++steps) {
    const hosts::Group* found = nullptr;
    for (const auto& g : host_data.groups)
      if (g.id == *group) found = &g;
    if (!found) break;
    if (!found->expanded) closed.push_back(found->id);
    group = found->parent_id;
  }
  if (!closed.empty())
    store_->update([&](hosts::HostData& d) {
      for (hosts::Id id : closed) hosts::set_group_expanded(d, id, true);
    });
  if (row_of(node) < 0 && !search_->text().isEmpty()) search_->clear();
  select_row(row_of(node));
}

void HostPanel::activate(const QModelIndex& index) {
  if (!index.isValid() || index.row() >= shown_count()) return;
  const HostRow& row = row_at(index.row());
  if (row.node.kind == hosts::HostNodeKind::Host) {
    dispatch(ActionId::ConnectHost, record(row.node.id));
    return;
  }
  if (!search_->text().trimmed().isEmpty()) return;  // a search shows every group open
  const hosts::Id group = row.node.id;
  const bool open = row.expanded;  // the update rebuilds the tree that `row` lives in
  store_->update([&](hosts::HostData& d) { hosts::set_group_expanded(d, group, !open); });
}

// Up from the first row goes back to the search it came from.
void HostPanel::step_selection(int delta) {
  const QModelIndex current = tree_->currentIndex();
  if (delta < 0 && (shown_count() == 0 || (current.isValid() && current.row() == 0))) {
    search_->setFocus(Qt::BacktabFocusReason);
    return;
  }
  if (shown_count() == 0) return;
  const int from = current.isValid() ? current.row() : (delta > 0 ? -1 : shown_count());
  select_row(std::clamp(from + delta, 0, shown_count() - 1));
}

void HostPanel::set_selected_group_expanded(bool expanded) {
  const auto node = selected();
  if (!node || node->kind != hosts::HostNodeKind::Group || !search_->text().trimmed().isEmpty()) return;
  store_->update([&](hosts::HostData& d) { hosts::set_group_expanded(d, node->id, expanded); });
}

void HostPanel::show_menu(const QPoint& at) {
  const QModelIndex index = tree_->indexAt(at);
  if (!index.isValid() || index.row() >= shown_count()) return show_background_menu(tree_->viewport()->mapToGlobal(at));
  auto* menu = new shared::Menu("host-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  tree_->setCurrentIndex(index);
  build_host_context_menu(*menu, store_->data(), row_at(index.row()).node, this);
  menu->popup(tree_->viewport()->mapToGlobal(at));
}

// Beside the rows, and over the empty list: what adds hosts, by hand or from a file.
void HostPanel::show_background_menu(const QPoint& global) {
  auto* menu = new shared::Menu("host-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->add_item("host-menu-new-host", i18n::localize("host.menu.new_host"), [this] { dispatch(ActionId::NewHost); });
  menu->add_item("host-menu-new-group", i18n::localize("host.menu.new_group"),
                 [this] { dispatch(ActionId::NewGroup); });
  menu->add_item("host-menu-export", i18n::localize("host.menu.export_ssh_config"),
                 [this] { dispatch(ActionId::ExportSshConfig); });
  menu->add_separator_once();
  const std::tuple<const char*, const char*, ActionId> imports[] = {
      {"host-menu-import-ssh-config", "host.menu.import_ssh_config", ActionId::ImportSshConfig},
      {"host-menu-import-known-hosts", "host.menu.import_known_hosts", ActionId::ImportKnownHosts},
      {"host-menu-import-tabby", "host.menu.import_tabby", ActionId::ImportTabby},
      {"host-menu-import-xshell", "host.menu.import_xshell", ActionId::ImportXshell},
      {"host-menu-import-mobaxterm", "host.menu.import_mobaxterm", ActionId::ImportMobaXterm},
      {"host-menu-import-securecrt", "host.menu.import_securecrt", ActionId::ImportSecureCrt}};
  for (const auto& [id, key, action] : imports)
    menu->add_item(id, i18n::localize(key), [this, action] { dispatch(action); });
  menu->add_separator_once();
  // The setting flips through the workspace; the rows follow it.
  menu->add_check_item("host-menu-show-details", i18n::localize("host.panel.show_details"), model_->details_shown(),
                       [this] { dispatch(ActionId::ToggleHostDetails); });
  menu->popup(global);
}

}  // namespace korvane::host

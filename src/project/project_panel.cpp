/*
 * Shows the store's terminal groups and saved terminals as one flat list that looks like a tree,
 * and turns clicks, keys, menus and drags into dispatched actions. The panel does not write to the
 * store itself: a change made there comes back through the observer, which calls render(). That
 * rebuilds the rows and their texts from the store and from the live state kept here (open
 * terminals, their titles, the front one), and the delegate reads them through the model's roles.
 * The menu row and the drop target are not in the model; the delegate takes them from the panel,
 * so a change to either needs a viewport update.
 */
#include "project/project_panel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "app/startup/data_dir.h"
#include "host_store/store.h"
#include "i18n/i18n.h"
#include "project/project_moves.h"
#include "shared/button.h"
#include "shared/drag.h"
#include "shared/icon.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/plain_text.h"
#include "shared/row_tooltip.h"
#include "tool_panel/row_paint.h"
#include "tool_panel/row_list_input.h"
#include "tool_panel/tree_row_drag.h"
#include "tool_panel/tree_rows.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::project {

using app::ActionId;

namespace {

app::RecordId record(Id id) {
  return app::RecordId{static_cast<std::uint64_t>(id)};
}

// Trailing slashes go, so "/home/user//" becomes "/home/user"; the size test keeps a lone "/" from
// becoming empty.
std::optional<std::string> home_folder() {
  auto home = startup::home_dir();
  if (!home) return std::nullopt;
  std::string text = home->string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Needs a valid index: an invalid one yields no data, which would read as group 0.
ProjectNode node_of_index(const QModelIndex& index) {
  return {index.data(ProjectRowsModel::KindRole).toInt() == 0 ? ProjectKind::Group : ProjectKind::Terminal,
          static_cast<Id>(index.data(ProjectRowsModel::IdRole).toLongLong())};
}

}  // namespace

// A terminal travels as a leaf and a group as a branch; decode_dragged() reads the same flag back.
QByteArray encode_dragged(ProjectNode node) {
  return tool_panel::encode_tree_row({node.kind == ProjectKind::Terminal, node.id});
}

// None for a drag that does not carry a Projects row. The name must be the one start_drag() gives
// the drag.
std::optional<ProjectNode> decode_dragged(const QMimeData* data) {
  const auto row = tool_panel::decode_tree_row(data, kProjectDragName);
  if (!row) return std::nullopt;
  return ProjectNode{row->leaf ? ProjectKind::Terminal : ProjectKind::Group, static_cast<Id>(row->id)};
}

// --- rows model ---

void ProjectRowsModel::set_rows(std::vector<ProjectRow> rows, Texts texts) {
  // The texts are replaced before the rows are compared, since a label, title or open state can
  // change while the rows stay equal.
  texts_ = std::move(texts);
  if (rows == rows_) {
    // With equal rows a dataChanged is enough, and the view keeps its current row, selection and
    // scroll position, which a reset would disturb.
    if (!rows_.empty()) Q_EMIT dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, 0));
    return;
  }
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

std::optional<ProjectNode> ProjectRowsModel::node_at(int row) const {
  return tool_panel::node_at<ProjectNode>(rows_, row);
}

// Negative when the node has no row, so callers test the result before they build an index from
// it.
int ProjectRowsModel::row_of(ProjectNode node) const {
  return tool_panel::row_of(rows_, node);
}

// The list is flat, so no row has children; nesting is only an indent that the delegate paints.
int ProjectRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ProjectRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ProjectRow& row = rows_[index.row()];
  const bool group = row.kind == ProjectKind::Group;
  // Stands in for a terminal without an entry in the texts, so `shown` is never null; static, so
  // the pointer stays valid.
  static const TerminalDisplay kMissing;
  const TerminalDisplay* shown = &kMissing;
  if (!group)
    if (auto it = texts_.terminals.find(row.id); it != texts_.terminals.end()) shown = &it->second;
  // The kind is tested first because `open` holds terminal ids only: a group whose id equals that
  // of an open terminal must not count as open.
  const bool open = !group && texts_.open.contains(row.id);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
      if (!group) return QString::fromStdString(shown->label);
      auto it = texts_.groups.find(row.id);
      return it == texts_.groups.end() ? QString() : QString::fromStdString(it->second);
    }
    case Qt::AccessibleDescriptionRole:
      if (group) return QString();
      return i18n::localize(open ? "project.panel.open" : "project.panel.closed");
    case KindRole: return group ? 0 : 1;
    case IdRole: return QVariant::fromValue<qint64>(row.id);
    // One flag with two meanings: folded for a group, inside a group for a terminal. Readers must
    // check the kind first.
    case FlagRole: return row.flag;
    case ElementIdRole:
      return (group ? QStringLiteral("terminal-group-row:") : QStringLiteral("saved-terminal-row:")) +
             QString::number(row.id);
    case FolderRole: return group ? QString() : QString::fromStdString(shown->folder);
    case FullFolderRole: return group || !shown->full_folder ? QString() : QString::fromStdString(*shown->full_folder);
    case OpenRole: return open;
    default: return {};
  }
}

Qt::ItemFlags ProjectRowsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Every row takes drags and drops as far as the view is concerned; on_drag() decides whether a
  // given drop means anything.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

// --- delegate ---

class ProjectPanel::Delegate : public shared::PlainItemDelegate {
 public:
  explicit Delegate(ProjectPanel* panel) : PlainItemDelegate(panel), panel_(panel) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& style = shared::kit_style();
    const QRect row = tool_panel::row_rect(option.rect);
    const ProjectNode node = node_of_index(index);
    const bool group = node.kind == ProjectKind::Group;
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    tool_panel::paint_row_background(*painter, row, highlighted(node, index), hovered);
    paint_drop_mark(painter, row, node);
    const QColor muted = style.color("muted.foreground", option.palette.color(QPalette::PlaceholderText));
    // The kind is tested because a group's flag means folded, and a folded group must not be
    // indented.
    const bool nested = !group && index.data(ProjectRowsModel::FlagRole).toBool();
    const int icon = style.px(1.0);
    const int left = row.left() + style.px(nested ? 1.75 : 0.75);
    // Centres the icon in the row's height: a 16 px icon in a 28 px row starts 6 px below its top.
    const QRect icon_box(left, row.top() + (row.height() - icon) / 2, icon, icon);
    if (group) {
      shared::paint_icon(*painter, icon_box,
                         index.data(ProjectRowsModel::FlagRole).toBool() ? "icons/folder.svg" : "icons/folder-open.svg",
                         muted);
    } else {
      const bool open = index.data(ProjectRowsModel::OpenRole).toBool();
      shared::paint_icon(*painter, icon_box, "icons/square-terminal.svg",
                         open ? style.color("success", QColor(0x16, 0xa3, 0x4a)) : muted);
    }
    // The text's right limit; it moves left below when a button takes the end of the row, so that
    // a long label is cut before the button.
    int right = row.right() - style.px(0.5);
    // A group's plus shows always, a terminal's trash while the pointer is on its row.
    if (group || hovered) {
      const QRect slot = tool_panel::row_button_rect(row);
      // The option tells only that the pointer is over the row, so its position is read here to
      // light the button just when it is over the button itself.
      const QPoint pointer = panel_->list_->viewport()->mapFromGlobal(QCursor::pos());
      tool_panel::paint_row_button(*painter, slot, group ? "icons/plus.svg" : "icons/trash.svg",
                                   style.color("foreground"), hovered && slot.contains(pointer));
      right = slot.left() - style.px(0.25);
    }
    // QRect::right() is the last pixel inside the box, hence the + 1: an icon at 12 that is 16
    // wide ends at 27, and the gap starts at 28.
    const int text_left = icon_box.right() + 1 + style.px(0.5);
    // Kept from going negative when the panel is narrower than the icon and the button.
    const int width = std::max(0, right - text_left);
    painter->setPen(style.color("foreground", option.palette.color(QPalette::Text)));
    painter->setFont(option.font);
    const QString label = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(option.font);
    if (group) {
      painter->drawText(QRect(text_left, row.top(), width, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        metrics.elidedText(label, Qt::ElideRight, width));
    } else {
      QFont small = option.font;
      small.setPixelSize(style.px(0.75));
      const QFontMetrics small_metrics(small);
      // Label and folder are centred as one block: lines of 17 and 15 px in a 44 px row start 6 px
      // below its top.
      const int lines = metrics.height() + small_metrics.height();
      const int top = row.top() + (row.height() - lines) / 2;
      painter->drawText(QRect(text_left, top, width, metrics.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        metrics.elidedText(label, Qt::ElideRight, width));
      painter->setFont(small);
      painter->setPen(muted);
      painter->drawText(
          QRect(text_left, top + metrics.height(), width, small_metrics.height()), Qt::AlignVCenter | Qt::AlignLeft,
          small_metrics.elidedText(index.data(ProjectRowsModel::FolderRole).toString(), Qt::ElideRight, width));
    }
    painter->restore();
  }

  // The height depends on the kind alone, not on the text, so long labels are elided rather than
  // wrapped.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = PlainItemDelegate::sizeHint(option, index);
    size.setHeight(shared::kit_style().px(index.data(ProjectRowsModel::KindRole).toInt() == 0 ? 1.75 : 2.75));
    return size;
  }

 private:
  // The menu's row while a menu is about one, else the front terminal; the current row
  // while the keys are in the list.
  bool highlighted(ProjectNode node, const QModelIndex& index) const {
    if (panel_->list_->hasFocus() && panel_->list_->currentIndex() == index) return true;
    // Returning here, match or not, is what takes the highlight off the front terminal while a
    // menu row is set.
    if (panel_->menu_target_) return same_node(*panel_->menu_target_, node);
    return node.kind == ProjectKind::Terminal && panel_->front_ == node.id;
  }

  void paint_drop_mark(QPainter* painter, const QRect& row, ProjectNode node) const {
    const auto& target = panel_->drop_target_;
    // The mark goes on the row that claimed the drop, the first of the pair; the second only
    // chooses the mark's shape.
    if (!target || !same_node(target->first, node)) return;
    using tool_panel::DropMark;
    const DropMark mark = std::holds_alternative<hosts::DropBefore>(target->second)  ? DropMark::Before
                          : std::holds_alternative<hosts::DropAfter>(target->second) ? DropMark::After
                                                                                     : DropMark::Into;
    tool_panel::paint_drop_mark(*painter, row, mark);
  }

  ProjectPanel* panel_;
};

// --- panel ---

ProjectPanel::ProjectPanel(std::shared_ptr<host::HostStore> store, Dispatch dispatcher, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), dispatch_(std::move(dispatcher)) {
  ui::set_element_id(this, "projects");
  const auto& style = shared::kit_style();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* tree = new QWidget(this);
  ui::set_element_id(tree, "project-tree");
  states_ = new QStackedLayout(tree);

  auto* list = new shared::ListView("project-rows", tree);
  list->set_bare(true);
  list_ = list;
  model_ = new ProjectRowsModel(this);
  list_->setModel(model_);
  list_->setItemDelegate(new Delegate(this));
  // A group's row is lower than a terminal's two lines: one size for all would squash one.
  list_->setUniformItemSizes(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setContentsMargins(0, style.px(0.25), 0, 0);
  new tool_panel::RowListInput(
      list_, {.is_button = [this](QPoint at) { return slot_at(at); },
              .press_button = [this](const QModelIndex& index) { press_slot(index); },
              .may_drag = {},
              .start_drag = [this](const QModelIndex& index) { start_drag(index); },
              .forget_menu_row = [this] { forget_menu_row(); },
              .open_menu = [this](const QModelIndex& index, QPoint global) { open_menu(index, global); },
              .drag_event = [this](QEvent* event) { return on_drag(event); }});
  // Lets list_key() see the Enter and arrow keys before the list view acts on them.
  list_->installEventFilter(this);
  connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { activate(index); });
  shared::with_row_tooltip(
      list_, "saved-terminal-tip", [](const QModelIndex& index) -> std::optional<shared::RowNoteLine> {
        const QString folder = index.data(ProjectRowsModel::FullFolderRole).toString();
        // A group, or a terminal without a full folder, has no tip.
        if (folder.isEmpty()) return std::nullopt;
        return shared::row_note_line(
            "saved-terminal-tip:" + std::to_string(index.data(ProjectRowsModel::IdRole).toLongLong()),
            {folder, QString(), true});
      });
  states_->addWidget(list_);

  empty_ = new QWidget(tree);
  ui::set_element_id(empty_, "projects-empty");
  auto* empty_column = new QVBoxLayout(empty_);
  empty_column->setContentsMargins(style.px(1), style.px(2), style.px(1), style.px(2));
  empty_column->setSpacing(style.px(0.5));
  empty_title_ = shared::plain_label({}, empty_);
  ui::set_element_id(empty_title_, "projects-empty-title");
  empty_title_->setAlignment(Qt::AlignCenter);
  // A heading without spaces (Japanese) wraps between its characters rather than being cut.
  empty_title_->setWordWrap(true);
  shared::set_text_size(empty_title_, "small");
  empty_description_ = shared::plain_label({}, empty_);
  ui::set_element_id(empty_description_, "projects-empty-description");
  empty_description_->setAlignment(Qt::AlignCenter);
  empty_description_->setWordWrap(true);
  shared::set_text_size(empty_description_, "xsmall");
  shared::set_tone(empty_description_, "muted");
  auto* terminal_button = new shared::Button("projects-empty-new-terminal", {}, shared::ButtonVariant::Primary, empty_);
  terminal_button->set_size(shared::ButtonSize::Small);
  terminal_button->set_icon("icons/plus.svg");
  terminal_button->on_click([this] { new_terminal(); });
  auto* group_button = new shared::Button("projects-empty-new-group", {}, shared::ButtonVariant::Secondary, empty_);
  group_button->set_size(shared::ButtonSize::Small);
  group_button->set_icon("icons/folder-plus.svg");
  group_button->on_click([this] { new_group(); });
  empty_new_terminal_ = terminal_button;
  empty_new_group_ = group_button;
  // Side by side where both labels fit whole, one above the other where they do not.
  empty_buttons_ = new QWidget(empty_);
  // An ignored width keeps the buttons from holding the panel wide. Otherwise the pair side by
  // side could set a minimum width at which fit_empty_buttons() would never need to stack them.
  empty_buttons_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  empty_buttons_->installEventFilter(this);
  empty_buttons_layout_ = new QBoxLayout(QBoxLayout::LeftToRight, empty_buttons_);
  empty_buttons_layout_->setContentsMargins(0, 0, 0, 0);
  empty_buttons_layout_->setSpacing(style.px(0.5));
  empty_buttons_layout_->addStretch(1);
  empty_buttons_layout_->addWidget(terminal_button, 0, Qt::AlignHCenter);
  empty_buttons_layout_->addWidget(group_button, 0, Qt::AlignHCenter);
  empty_buttons_layout_->addStretch(1);
  // The spare height is split one to two with the stretch at the end: of 90 spare pixels, 30 go
  // above the text and 60 below the buttons.
  empty_column->addStretch(1);
  empty_column->addWidget(empty_title_);
  empty_column->addWidget(empty_description_);
  empty_column->addSpacing(style.px(0.25));
  empty_column->addWidget(empty_buttons_);
  empty_column->addStretch(2);
  states_->addWidget(empty_);
  column->addWidget(tree, 1);

  // The labels and buttons above were made without text; this gives them their first. render() is
  // then called once by hand, so that the panel shows the present store without waiting for a
  // change.
  retranslate();
  subscription_ = store_->observe([this] { render(); });
  render();
}

ProjectPanel::~ProjectPanel() {
  // The observer captures `this`, so it must be gone before the panel is.
  store_->unobserve(subscription_);
}

// A dispatcher given at construction takes every action; without one, the action is sent through
// the widget tree, starting at this panel.
void ProjectPanel::dispatch(ActionId id, app::Payload payload) {
  const app::Action action = app::make_action(id, std::move(payload));
  if (dispatch_)
    dispatch_(action);
  else
    ui::dispatch_action(this, ui::ActionValue(action));
}

void ProjectPanel::new_terminal() {
  // An empty id names no group. A group's plus button and its menu send the same action with that
  // group's id.
  dispatch(ActionId::NewSavedTerminal, app::OptionalRecordId{});
}

void ProjectPanel::new_group() {
  dispatch(ActionId::NewTerminalGroup);
}

QWidget* ProjectPanel::make_header_buttons(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(shared::kit_style().px(0.25));
  // At the row's end, whatever room the title leaves.
  row->addStretch(1);
  auto* terminal = new shared::IconButton("new-project-terminal", "icons/plus.svg",
                                          i18n::localize("project.menu.new_terminal"), box);
  // The buttons belong to `parent`, not to the panel, and may outlive it; the guarded pointer
  // turns a later click into nothing.
  terminal->on_click([panel = QPointer<ProjectPanel>(this)] {
    if (panel) panel->new_terminal();
  });
  auto* group = new shared::IconButton("new-terminal-group", "icons/folder-plus.svg",
                                       i18n::localize("project.menu.new_group"), box);
  group->on_click([panel = QPointer<ProjectPanel>(this)] {
    if (panel) panel->new_group();
  });
  row->addWidget(terminal);
  row->addWidget(group);
  return box;
}

void ProjectPanel::retranslate() {
  empty_title_->setText(i18n::localize("project.panel.empty"));
  empty_description_->setText(i18n::localize("project.panel.empty_description"));
  // The casts rely on the constructor, which puts a shared::Button in both members; another widget
  // type there would need a change here.
  static_cast<shared::Button*>(empty_new_terminal_)->set_label(i18n::localize("project.menu.new_terminal"));
  static_cast<shared::Button*>(empty_new_group_)->set_label(i18n::localize("project.menu.new_group"));
  // The rows hold no translated text of their own, so a repaint is all they need.
  list_->viewport()->update();
}

void ProjectPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

// Rebuilds what the panel shows. It runs on every store change and on changes to the open
// terminals, the front one or their titles, and must leave the user's current row and focus where
// they were.
void ProjectPanel::render() {
  const auto& hosts = store_->data();
  ProjectRowsModel::Texts texts;
  for (const auto& g : hosts.terminal_groups) texts.groups[g.id] = g.name;
  const auto home = home_folder();
  for (const auto& t : hosts.saved_terminals) {
    auto live = titles_.find(t.id);
    // The live title is passed only where one is known; terminal_display() gets none for the
    // others.
    texts.terminals[t.id] =
        terminal_display(t, live == titles_.end() ? std::nullopt : std::optional<std::string>(live->second), home);
  }
  texts.open = open_;
  const QModelIndex current = list_->currentIndex();
  // A reset clears the view's current index, so the node is remembered rather than the row number:
  // a group added above moves a terminal from row 2 to row 3, and it is found again by kind and
  // id.
  const auto kept = current.isValid() ? model_->node_at(current.row()) : std::nullopt;
  model_->set_rows(project_rows(hosts), std::move(texts));
  // Skipped when the rows were equal and the current row survived. A node that no longer has a row
  // leaves the list without a current one.
  if (kept && !list_->currentIndex().isValid())
    if (int r = model_->row_of(*kept); r >= 0) list_->setCurrentIndex(model_->index(r, 0));
  // The front terminal is not in the model, so the model's signals alone would not repaint its
  // highlight.
  list_->viewport()->update();
  const bool empty = model_->rows().empty();
  QWidget* shown = empty ? empty_ : static_cast<QWidget*>(list_);
  // Read before the page changes: hiding the old page can take the focus away from it, and the
  // answer would be lost.
  const bool had_focus = isAncestorOf(QApplication::focusWidget());
  states_->setCurrentWidget(shown);
  // Focus given to the panel goes to whatever can be used now: the list, or the first button when
  // there are no rows.
  setFocusProxy(empty ? empty_new_terminal_ : static_cast<QWidget*>(list_));
  // Moves the focus only when the panel already had it and it did not end up in the shown page, so
  // a store change never pulls it from another part of the window.
  if (had_focus && !shown->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != shown)
    focusProxy()->setFocus();
}

void ProjectPanel::set_open_terminals(std::set<Id> open, std::optional<Id> front) {
  if (open == open_ && front == front_) return;
  // Closed terminals lose their live title, so that one opened again does not start with an old
  // one. This reads `open`, so it must come before the move below.
  std::erase_if(titles_, [&](const auto& entry) { return !open.contains(entry.first); });
  open_ = std::move(open);
  // Compared before `front_` is overwritten. Scrolling only on a new front terminal leaves the
  // user's scroll position alone when just the open set changes.
  const bool front_changed = front != front_;
  front_ = front;
  render();
  if (front_changed) scroll_to_front();
}

void ProjectPanel::scroll_to_front() {
  if (!front_) return;
  // A front terminal that has no row at the moment is simply not scrolled to.
  if (int r = model_->row_of({ProjectKind::Terminal, *front_}); r >= 0)
    list_->scrollTo(model_->index(r, 0), QAbstractItemView::EnsureVisible);
}

// No title drops the live one. Both early returns skip the rebuild when nothing changes, so a
// title sent twice costs only one render.
void ProjectPanel::set_terminal_title(Id id, std::optional<std::string> title) {
  auto it = titles_.find(id);
  if (!title) {
    if (it == titles_.end()) return;
    titles_.erase(it);
  } else {
    if (it != titles_.end() && it->second == *title) return;
    titles_[id] = std::move(*title);
  }
  render();
}

// Shared by clicks and keys. For a group it toggles, so a caller that wants one direction must
// check the fold state first, as list_key() does.
void ProjectPanel::activate(const QModelIndex& index) {
  const auto node = model_->node_at(index.row());
  if (!node) return;
  if (node->kind == ProjectKind::Group) return dispatch(ActionId::ToggleTerminalGroup, record(node->id));
  dispatch(ActionId::OpenSavedTerminal, record(node->id));
}

void ProjectPanel::fill_context_menu(QMenu& qmenu, std::optional<ProjectNode> node) {
  auto* menu = dynamic_cast<shared::Menu*>(&qmenu);
  // Items are added through shared::Menu, so any other kind of menu is left as it is.
  if (!menu) return;
  auto add = [&](std::string_view id, std::string_view key, std::string_view icon, ActionId action,
                 app::Payload payload) {
    // The action and payload are captured by value, because the entry is triggered after this
    // function has returned.
    QAction* entry = menu->add_item(id, i18n::localize(key), [this, action, payload] { dispatch(action, payload); });
    entry->setIcon(shared::kit_icon(icon));
  };
  // No node means the menu was opened below the rows: it offers only the two ways to create
  // something.
  if (!node) {
    add("project-menu-new-terminal", "project.menu.new_terminal", "icons/plus.svg", ActionId::NewSavedTerminal,
        app::OptionalRecordId{});
    add("project-menu-new-group", "project.menu.new_group", "icons/folder-plus.svg", ActionId::NewTerminalGroup, {});
    return;
  }
  const auto id = record(node->id);
  if (node->kind == ProjectKind::Group) {
    // The group's id goes along, so the new terminal is asked for in this group and not at the top
    // level.
    add("project-menu-new-terminal", "project.menu.new_terminal", "icons/plus.svg", ActionId::NewSavedTerminal,
        app::OptionalRecordId{static_cast<std::uint64_t>(node->id)});
    add("project-menu-rename", "project.menu.rename", "icons/pencil.svg", ActionId::RenameTerminalGroup, id);
    menu->add_separator_once();
    add("project-menu-delete", "project.menu.delete", "icons/trash.svg", ActionId::DeleteTerminalGroup, id);
    return;
  }
  // The open set picks one of the two entries, so Open and Close never appear together.
  if (open_.contains(node->id))
    add("project-menu-close", "project.menu.close", "icons/close.svg", ActionId::CloseSavedTerminal, id);
  else
    add("project-menu-open", "project.menu.open", "icons/square-terminal.svg", ActionId::OpenSavedTerminal, id);
  add("project-menu-rename", "project.menu.rename", "icons/pencil.svg", ActionId::RenameSavedTerminal, id);
  menu->add_separator_once();
  add("project-menu-delete", "project.menu.delete", "icons/trash.svg", ActionId::DeleteSavedTerminal, id);
}

void ProjectPanel::show_menu(const QPoint& global) {
  shared::Menu menu("context-menu-projects", this);
  fill_context_menu(menu, menu_target_);
  if (menu.actions().isEmpty()) return;
  // Its row stays highlighted until the next press, as the snippets' does.
  menu.exec(global);
}

void ProjectPanel::fit_empty_buttons() {
  // The width both buttons need in a row. With hints of 120 and 90 and a gap of 8 that is 218: at
  // 218 they stand side by side, at 217 one above the other.
  const int beside =
      empty_new_terminal_->sizeHint().width() + empty_buttons_layout_->spacing() + empty_new_group_->sizeHint().width();
  const auto direction = empty_buttons_->width() >= beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  // Changing the direction causes another layout request, which comes back here through the event
  // filter; this return ends that round.
  if (empty_buttons_layout_->direction() == direction) return;
  empty_buttons_layout_->setDirection(direction);
  empty_buttons_layout_->activate();
}

// A resize changes the room for the buttons, and a layout request may follow new labels after a
// language change; both need the fit checked again. Key presses on the list go to list_key(),
// whose result decides whether the list still gets them.
bool ProjectPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == empty_buttons_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
    fit_empty_buttons();
  if (watched == list_ && event->type() == QEvent::KeyPress) return list_key(static_cast<QKeyEvent*>(event));
  return QWidget::eventFilter(watched, event);
}

bool ProjectPanel::list_key(QKeyEvent* key) {
  const QModelIndex current = list_->currentIndex();
  // Without a current row there is nothing to act on, and the list handles the key.
  if (!current.isValid()) return false;
  const bool group = current.data(ProjectRowsModel::KindRole).toInt() == 0;
  const bool folded = group && current.data(ProjectRowsModel::FlagRole).toBool();
  const int k = key->key();
  // Left acts only on an unfolded group and Right only on a folded one, because activate()
  // toggles: Left on a group already folded would open it. Those keys go on to the list instead.
  const bool folds = group && ((k == Qt::Key_Left && !folded) || (k == Qt::Key_Right && folded));
  if (k == Qt::Key_Return || k == Qt::Key_Enter || folds) {
    activate(current);
    return true;
  }
  return false;
}

void ProjectPanel::open_menu(const QModelIndex& index, QPoint global) {
  // Set before show_menu(), which builds its entries from it. An index below the rows clears it
  // and gives the general menu.
  menu_target_ = index.isValid() ? model_->node_at(index.row()) : std::nullopt;
  list_->viewport()->update();
  show_menu(global);
}

// Called by the list's input helper; without a menu row there is nothing to repaint.
void ProjectPanel::forget_menu_row() {
  if (!menu_target_) return;
  menu_target_.reset();
  list_->viewport()->update();
}

bool ProjectPanel::slot_at(QPoint at) const {
  const QModelIndex index = list_->indexAt(at);
  // Uses the same rectangles as the delegate's paint(), so that the area that reacts is the one
  // drawn. Change both together.
  return index.isValid() && tool_panel::row_button_rect(tool_panel::row_rect(list_->visualRect(index))).contains(at);
}

// The action must match the icon that paint() draws for the kind: plus for a group, trash for a
// terminal.
void ProjectPanel::press_slot(const QModelIndex& index) {
  const ProjectNode node = node_of_index(index);
  if (node.kind == ProjectKind::Group)
    dispatch(ActionId::NewSavedTerminal, app::OptionalRecordId{static_cast<std::uint64_t>(node.id)});
  else
    dispatch(ActionId::DeleteSavedTerminal, record(node.id));
}

void ProjectPanel::start_drag(const QModelIndex& index) {
  const auto node = index.isValid() ? model_->node_at(index.row()) : std::nullopt;
  if (!node) return;
  shared::start_private_drag(list_, kProjectDragName, encode_dragged(*node), index.data(Qt::DisplayRole).toString());
  // A drag can end without a leave or a drop reaching the list, so any mark left over is cleared
  // here.
  drop_target_.reset();
  list_->viewport()->update();
}

bool ProjectPanel::on_drag(QEvent* event) {
  // Handled first because a leave event carries no drop data; the cast below holds only for enter,
  // move and drop events.
  if (event->type() == QEvent::DragLeave) {
    drop_target_.reset();
    list_->viewport()->update();
    return true;
  }
  auto* drop = static_cast<QDropEvent*>(event);
  const auto dragged = decode_dragged(drop->mimeData());
  if (!dragged) {
    // Something other than a Projects row is refused, yet true is still returned, so the list does
    // not handle it either.
    drop->ignore();
    return true;
  }
  // The list forgets the last claim first; the row under the pointer may claim again.
  drop_target_.reset();
  const auto point = tool_panel::drop_point(*list_, *drop);
  const auto row = point.row.isValid() ? model_->node_at(point.row.row()) : std::nullopt;
  // The row is stored with its target, since the delegate needs to know where to draw the mark.
  if (row)
    if (auto target = claim_drop(*dragged, *row, point.fraction)) drop_target_ = std::pair(*row, *target);
  drop->setDropAction(Qt::MoveAction);
  // Accepted even where no row claims it: Qt delivers no drop after a refused move, and a terminal
  // dropped below the rows has to arrive.
  drop->accept();
  // Enter and move events only update the mark; the actions below are for the drop itself.
  if (event->type() != QEvent::Drop) {
    list_->viewport()->update();
    return true;
  }
  // A row takes the drop it claimed and swallows any other; below the rows a terminal
  // leaves its group for the end of the top level, and a group stays.
  if (drop_target_)
    dispatch(ActionId::MoveTerminalNode, move_action_of(*dragged, drop_target_->second));
  else if (!row && dragged->kind == ProjectKind::Terminal)
    dispatch(ActionId::MoveTerminalNode, move_action_of(*dragged, hosts::DropAtEnd{}));
  // Cleared only after the dispatch, whose payload is built from it.
  drop_target_.reset();
  list_->viewport()->update();
  return true;
}

}  // namespace korvane::project

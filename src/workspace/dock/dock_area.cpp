#include "workspace/dock/dock_area.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/element_id.h"

namespace korvane::workspace {
namespace {

void collect_groups(QWidget* node, std::vector<TabGroup*>& out) {
  if (auto* group = dynamic_cast<TabGroup*>(node)) {
    out.push_back(group);
    return;
  }
  if (auto* splitter = qobject_cast<QSplitter*>(node))
    for (int i = 0; i < splitter->count(); ++i) collect_groups(splitter->widget(i), out);
}

Qt::Orientation orientation_of(DropZone zone) {
  return zone == DropZone::Left || zone == DropZone::Right ? Qt::Horizontal : Qt::Vertical;
}

// The widgets inside `holder` that Tab stops at, in the order they were made.
void add_tab_stops(QWidget* holder, std::vector<QWidget*>& stops) {
  if (!holder) return;
  for (QWidget* widget : holder->findChildren<QWidget*>())
    if (widget->focusPolicy() & Qt::TabFocus) stops.push_back(widget);
}

// The title that holds the keyboard focus gives it to its replacement's element of the same
// id (a tick box toggled from the keyboard makes its title anew).
void keep_focus_in(QWidget* old_title, QWidget* new_title) {
  QWidget* focused = QApplication::focusWidget();
  if (!old_title || !new_title || !focused || !old_title->isAncestorOf(focused) || focused->objectName().isEmpty())
    return;
  if (auto* same = new_title->findChild<QWidget*>(focused->objectName())) {
    new_title->show();
    same->setFocus(Qt::OtherFocusReason);
  }
}

// Set on a title's open menu once the title waits for it to close.
constexpr char kTitleWaits[] = "korvane-title-waits";

// The menu open on a title (its tab menu, a child of it), or null.
QMenu* open_menu_of(QWidget* title) {
  if (!title) return nullptr;
  for (QMenu* menu : title->findChildren<QMenu*>())
    if (menu->isVisible()) return menu;
  return nullptr;
}

}  // namespace

void order_strip_focus(TabGroup* group) {
  QTabBar* bar = group->tabBar();
  std::vector<QWidget*> stops{bar};
  add_tab_stops(group->cornerWidget(Qt::TopLeftCorner), stops);
  for (int i = 0; i < group->count(); ++i) add_tab_stops(bar->tabButton(i, QTabBar::LeftSide), stops);
  // The front page's stops follow, in the order they had among themselves.
  if (QWidget* page = group->currentWidget())
    for (QWidget* widget = page->nextInFocusChain(); widget != page; widget = widget->nextInFocusChain())
      if (page->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus)) stops.push_back(widget);
  for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

QString focused_strip_button(const DockArea& dock) {
  auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
  if (!focused || !dock.isAncestorOf(focused)) return {};
  for (TabGroup* group : dock.groups()) {
    const QWidget* corner = group->cornerWidget(Qt::TopLeftCorner);
    if (group->tabBar()->isAncestorOf(focused) || (corner && corner->isAncestorOf(focused)))
      return focused->objectName();
  }
  return {};
}

bool focus_dock_element(const DockArea& dock, const QString& id) {
  if (id.isEmpty()) return false;
  // A title or control made anew leaves its old one behind, hidden, until it is deleted.
  for (QWidget* widget : dock.findChildren<QWidget*>(id)) {
    if (!widget->isVisible()) continue;
    widget->setFocus(Qt::OtherFocusReason);
    return true;
  }
  return false;
}

DockArea::DockArea(QWidget* parent) : QWidget(parent) {
  ui::set_element_id(this, "dock-area");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  root_ = new QSplitter(Qt::Horizontal, this);
  root_->setChildrenCollapsible(false);
  layout->addWidget(root_);
  root_->addWidget(new_group());
}

TabGroup* DockArea::new_group() {
  auto* group = new TabGroup(this);
  connect(group, &QTabWidget::currentChanged, this, [this, group] {
    order_strip_focus(group);
    changed();
  });
  connect(group->tabBar(), &QTabBar::tabMoved, group, [group] { order_strip_focus(group); });
  return group;
}

TabGroup* DockArea::add_panel(QWidget* panel, TitleMaker title, TabGroup* group) {
  if (!group) group = groups().front();
  // A tab opened in a group of a split is no change of the layout: its page takes the room
  // the group has, and the groups beside keep theirs. A lone group may still take room from
  // the docks for a page that would otherwise be cut.
  if (groups().size() > 1) group->hold_width();
  entries_[panel] = Entry{std::move(title), next_number_++};
  insert_tab(group, panel, group->count());
  changed();
  return group;
}

void DockArea::insert_tab(TabGroup* group, QWidget* panel, int index) {
  const Entry& entry = entries_.at(panel);
  const int at = group->insertTab(index, panel, QString());
  if (entry.title) {
    QWidget* title = entry.title(group->tabBar());
    group->tabBar()->setTabButton(at, QTabBar::LeftSide, title);
  }
  group->setCurrentIndex(at);
  order_strip_focus(group);
}

void DockArea::take_tab(QWidget* panel) {
  TabGroup* group = group_of(panel);
  if (!group) return;
  const int index = group->indexOf(panel);
  // The title belongs to the bar it sits in; the next group makes its own.
  if (QWidget* title = group->tabBar()->tabButton(index, QTabBar::LeftSide)) {
    group->tabBar()->setTabButton(index, QTabBar::LeftSide, nullptr);
    title->hide();
    title->deleteLater();
  }
  group->removeTab(index);
  panel->setParent(nullptr);
}

void DockArea::close_panel(QWidget* panel) {
  TabGroup* group = group_of(panel);
  if (!group) return;
  take_tab(panel);
  entries_.erase(panel);
  panel->deleteLater();
  prune(group);
  changed();
}

void DockArea::move_panel(QWidget* panel, TabGroup* target, DropZone zone) {
  TabGroup* source = group_of(panel);
  if (!source || !target) return;
  if (zone == DropZone::Center && source == target) return;
  // A group's only tab split beside itself would leave the group empty: nothing to do.
  if (zone != DropZone::Center && source == target && source->count() == 1) return;
  TabGroup* into = zone == DropZone::Center ? target : split(target, zone);
  take_tab(panel);
  insert_tab(into, panel, into->count());
  prune(source);
  panel->setFocus();
  changed();
}

void DockArea::place_panel(QWidget* panel, TabGroup* target, int index) {
  TabGroup* source = group_of(panel);
  if (!source || !target) return;
  if (source == target) {
    const int from = source->indexOf(panel);
    const int to = std::clamp(index > from ? index - 1 : index, 0, source->count() - 1);
    // The bar moves the page with its tab, and the title with it.
    if (to != from) source->tabBar()->moveTab(from, to);
    source->setCurrentWidget(panel);
  } else {
    take_tab(panel);
    insert_tab(target, panel, std::clamp(index, 0, target->count()));
    prune(source);
  }
  panel->setFocus();
  changed();
}

TabGroup* DockArea::split(TabGroup* beside, DropZone zone) {
  auto* parent = qobject_cast<QSplitter*>(beside->parentWidget());
  const Qt::Orientation wanted = orientation_of(zone);
  const bool after = zone == DropZone::Right || zone == DropZone::Bottom;
  TabGroup* group = new_group();
  int index = parent->indexOf(beside);
  if (parent->orientation() == wanted || parent->count() == 1) {
    parent->setOrientation(wanted);
    QList<int> sizes = parent->sizes();
    parent->insertWidget(after ? index + 1 : index, group);
    // The new group takes half of the one it splits.
    const int half = index < sizes.size() ? sizes[index] / 2 : 100;
    sizes[index] = half;
    sizes.insert(after ? index + 1 : index, half);
    parent->setSizes(sizes);
    return group;
  }
  // A splitter of the other direction takes the group's place and holds both, halving the
  // group's room. Shares as small as {1, 1} on a splitter not yet laid out left the new
  // group at its smallest height.
  const QList<int> sizes = parent->sizes();
  const int room = wanted == Qt::Horizontal ? beside->width() : beside->height();
  auto* inner = new QSplitter(wanted);
  inner->setChildrenCollapsible(false);
  parent->replaceWidget(index, inner);
  inner->addWidget(after ? beside : group);
  inner->addWidget(after ? group : beside);
  inner->setSizes({room - room / 2, room / 2});
  parent->setSizes(sizes);
  return group;
}

void DockArea::prune(TabGroup* group) {
  if (group->count() > 0) return;
  auto* parent = qobject_cast<QSplitter*>(group->parentWidget());
  // The dock always keeps one group, even an empty one.
  if (groups().size() <= 1) return;
  group->hide();
  group->setParent(nullptr);
  group->deleteLater();
  // A splitter with a single child hands that child its place.
  while (parent && parent != root_ && parent->count() == 1) {
    auto* outer = qobject_cast<QSplitter*>(parent->parentWidget());
    QWidget* only = parent->widget(0);
    const QList<int> sizes = outer->sizes();
    outer->replaceWidget(outer->indexOf(parent), only);
    outer->setSizes(sizes);
    parent->deleteLater();
    parent = outer;
  }
  if (root_->count() == 1)
    if (auto* only = qobject_cast<QSplitter*>(root_->widget(0))) {
      // Lifts the one inner splitter's children into the root.
      root_->setOrientation(only->orientation());
      const QList<int> sizes = only->sizes();
      // Out of the root before its children come: until deleted it would stay the root's
      // first child and take the first share, crushing the last child.
      only->hide();
      only->setParent(nullptr);
      while (only->count() > 0) root_->addWidget(only->widget(0));
      only->deleteLater();
      root_->setSizes(sizes);
    }
}

void DockArea::refresh_title(QWidget* panel) {
  TabGroup* group = group_of(panel);
  auto entry = entries_.find(panel);
  if (!group || entry == entries_.end() || !entry->second.title) return;
  const int index = group->indexOf(panel);
  QWidget* old = group->tabBar()->tabButton(index, QTabBar::LeftSide);
  // The title's menu goes with the title: made anew under an open menu (a round trip, a
  // status), it would close before the user chose. It is made anew once the menu is gone.
  if (QMenu* menu = open_menu_of(old)) {
    if (!menu->property(kTitleWaits).toBool()) {
      menu->setProperty(kTitleWaits, true);
      connect(
          menu, &QMenu::aboutToHide, this, [this, target = QPointer<QWidget>(panel)] { refresh_title(target); },
          Qt::QueuedConnection);
    }
    return;
  }
  QWidget* title = entry->second.title(group->tabBar());
  keep_focus_in(old, title);
  // The old title may be the sender of what led here: it goes later.
  if (old) {
    group->tabBar()->setTabButton(index, QTabBar::LeftSide, nullptr);
    old->hide();
    old->deleteLater();
  }
  group->tabBar()->setTabButton(index, QTabBar::LeftSide, title);
  order_strip_focus(group);
}

void DockArea::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A title's buttons and marks carry texts of ours in their tooltips.
  if (event->type() == QEvent::LanguageChange)
    for (QWidget* panel : panels()) refresh_title(panel);
}

void DockArea::activate(QWidget* panel) {
  if (TabGroup* group = group_of(panel)) group->setCurrentWidget(panel);
}

std::vector<TabGroup*> DockArea::groups() const {
  std::vector<TabGroup*> out;
  for (int i = 0; i < root_->count(); ++i) collect_groups(root_->widget(i), out);
  return out;
}

TabGroup* DockArea::group_of(QWidget* panel) const {
  for (TabGroup* group : groups())
    if (group->indexOf(panel) >= 0) return group;
  return nullptr;
}

std::vector<QWidget*> DockArea::panels() const {
  std::vector<QWidget*> out;
  for (TabGroup* group : groups())
    for (int i = 0; i < group->count(); ++i) out.push_back(group->widget(i));
  return out;
}

QWidget* DockArea::panel_by_number(quint64 number) const {
  for (const auto& [panel, entry] : entries_)
    if (entry.number == number) return panel;
  return nullptr;
}

quint64 DockArea::number_of(QWidget* panel) const {
  auto it = entries_.find(panel);
  return it == entries_.end() ? 0 : it->second.number;
}

void DockArea::tab_pressed(QWidget* panel) {
  if (on_tab_pressed) on_tab_pressed(panel);
}

void DockArea::changed() {
  if (on_layout_changed) on_layout_changed();
}

}  // namespace korvane::workspace

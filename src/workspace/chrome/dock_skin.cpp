#include "workspace/chrome/dock_skin.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>

#include "app/actions/action.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/dock/dock_area.h"
#include "workspace/dock/tab_group.h"

namespace korvane::workspace {

QString broadcast_label(bool active, std::size_t targets) {
  if (!active) return i18n::localize("workspace.broadcast.title");
  if (targets >= 2) return i18n::localize("workspace.broadcast.active", {{"count", std::to_string(targets)}});
  return i18n::localize("workspace.broadcast.choose");
}

DockSkin::DockSkin(DockArea* dock, QWidget* start_page) : QObject(dock), dock_(dock), start_page_(start_page) {
  if (start_page_->parentWidget() != dock_) start_page_->setParent(dock_);
  start_page_->hide();
  dock_->installEventFilter(this);
}

void DockSkin::set_start_page_visible(bool visible) {
  if (visible == show_start_page_) return;
  show_start_page_ = visible;
  start_page_->setVisible(visible);
  if (visible) place_start_page();
}

void DockSkin::place_start_page() {
  start_page_->setGeometry(dock_->rect());
  start_page_->raise();
}

QString dock_tab_sheet(const DockTabLook& look) {
  // Every tab carries the same top and bottom edges, so the front one keeps its size; the
  // front one drops its bottom line and runs into the terminal under it.
  return QStringLiteral(
             "QTabBar { background: %1; border: none; }"
             "QTabBar::tab { background: %1; color: %2; border: none; border-top: 2px solid transparent;"
             " border-bottom: 1px solid %6; border-right: 1px solid %6; padding: 0 2px; }"
             "QTabBar::tab:hover:!selected { color: %4; }"
             "QTabBar::tab:selected { background: %3; color: %4; border-top: 2px solid %5;"
             " border-bottom: 1px solid %3; }")
      .arg(look.bar.name(), look.text.name(), look.front.name(), look.front_text.name(), look.mark.name(),
           look.border.name());
}

// The control stands on the bar's colour with an edge of its own, on the tabs' line.
QString corner_sheet(const DockTabLook& look) {
  return QStringLiteral(
             "#tab-bar-controls { background: %1; border-right: 1px solid %2; border-bottom: 1px solid %2; }")
      .arg(look.bar.name(), look.border.name());
}

void DockSkin::set_centre_groups(const std::vector<TabGroup*>& groups) {
  centre_groups_.assign(groups.begin(), groups.end());
  keep_control_room();
  for (TabGroup* group : groups) {
    QTabBar* bar = group->tabBar();
    if (bar->styleSheet() != sheet_) bar->setStyleSheet(sheet_);
    // The top group's tab strip is under the title bar: the window's notices stand below it.
    shared::mark_toast_bar(bar, shared::ToastBar::Top);
    if (bar->property("korvaneSideways").toBool()) continue;
    bar->setProperty("korvaneSideways", true);
    bar->installEventFilter(this);
  }
}

// Each centre group keeps the room of the control at its least (its icon), which the control
// takes in whichever group it stands.
void DockSkin::keep_control_room() {
  QWidget* const controls = controls_.data();
  if (!controls) return;
  const int room = controls->minimumSizeHint().width();
  for (const QPointer<TabGroup>& group : centre_groups_)
    if (group) group->keep_corner_room(room);
}

void DockSkin::set_tab_look(const DockTabLook& look) {
  if (look == look_ && !sheet_.isEmpty()) return;
  look_ = look;
  sheet_ = dock_tab_sheet(look);
  if (controls_) controls_->setStyleSheet(corner_sheet(look_));
}

bool DockSkin::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dock_ && event->type() == QEvent::Resize && show_start_page_) place_start_page();
  const bool placed = event->type() == QEvent::Resize || event->type() == QEvent::Move;
  if (placed && carrier_ && (watched == controls_ || watched == carrier_->tabBar())) fit_controls();
  // The pointer left the strip: a label that waited for it comes or goes now.
  if (event->type() == QEvent::Leave && label_waits_ && watched_carrier_ &&
      (watched == controls_.data() || watched->parent() == watched_carrier_))
    QMetaObject::invokeMethod(
        this, [this] { fit_label(); }, Qt::QueuedConnection);
  // The watched carrier is only compared, never used, because a group that is going away
  // still sends events as a plain widget. The fit waits for the group's own layout of the
  // same pass.
  if ((event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) && watched == watched_carrier_)
    QMetaObject::invokeMethod(
        this, [this] { fit_label(); }, Qt::QueuedConnection);
  if (event->type() == QEvent::Wheel)
    if (auto* bar = qobject_cast<QTabBar*>(watched)) return scroll_sideways(bar, static_cast<QWheelEvent*>(event));
  return QObject::eventFilter(watched, event);
}

bool scroll_sideways(QTabBar* bar, QWheelEvent* wheel) {
  // A mouse wheel (counted in lines, no horizontal part) moves the bar sideways instead of
  // switching tabs; touchpads and sideways wheels go on as they are.
  const QPoint angle = wheel->angleDelta();
  if (!wheel->pixelDelta().isNull() || angle.x() != 0 || angle.y() == 0) return false;
  // The bar's own scroll arrows do the moving; without them everything fits already.
  const auto arrows = bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
  if (arrows.size() < 2) return true;
  QToolButton* left = arrows[0]->arrowType() == Qt::LeftArrow ? arrows[0] : arrows[1];
  QToolButton* right = left == arrows[0] ? arrows[1] : arrows[0];
  QToolButton* arrow = angle.y() > 0 ? left : right;
  if (arrow->isVisible() && arrow->isEnabled()) arrow->click();
  return true;
}

void DockSkin::build_controls() {
  auto* controls = new QWidget(carrier_);
  ui::set_element_id(controls, "tab-bar-controls");
  controls->setAttribute(Qt::WA_StyledBackground);
  controls->setStyleSheet(corner_sheet(look_));
  auto* row = new QHBoxLayout(controls);
  const auto& style = shared::kit_style();
  row->setContentsMargins(style.px(0.5), 0, style.px(0.5), 0);
  row->setSpacing(style.px(0.25));
  auto* button = new shared::Button("toggle-terminal-broadcast", {}, shared::ButtonVariant::Ghost, controls);
  button->set_icon("icons/megaphone.svg");
  button->on_click([button] {
    ui::dispatch_action(button, ui::ActionValue(app::make_action(app::ActionId::ToggleTerminalBroadcast)));
  });
  button->set_size(shared::ButtonSize::Small);
  button->setCheckable(true);
  // Reached by Tab, not taken by a click: a click leaves the keys in the terminal.
  button->setFocusPolicy(Qt::TabFocus);
  row->addWidget(button);
  carrier_->setCornerWidget(controls, Qt::TopLeftCorner);
  controls->show();
  controls_ = controls;
  button_ = button;
  controls->installEventFilter(this);
  carrier_->installEventFilter(this);
  watched_carrier_ = carrier_;
  ui::set_element_id(carrier_->tabBar(), "center-tab-bar");
  carrier_->tabBar()->installEventFilter(this);
  order_strip_focus(carrier_);
}

void DockSkin::fit_controls() {
  // The tab widget sets a corner lower than the bar by the bar's base line, which these tabs
  // draw themselves: reaching up to the bar's top, the control's label stands on the tabs'
  // line and its box meets theirs.
  QWidget* const controls = controls_.data();
  if (!controls || !carrier_) return;
  const QRect bar = carrier_->tabBar()->geometry();
  const QRect now = controls->geometry();
  if (bar.height() <= 0 || now.top() <= bar.top() || now.bottom() < bar.top()) return;
  controls->setGeometry(QRect(QPoint(now.left(), bar.top()), now.bottomRight()));
}

void DockSkin::set_broadcast_state(const BroadcastSkinState& state) {
  state_ = state;
  if (carrier_ != state.centre_group) {
    if (carrier_ && controls_) {
      carrier_->setCornerWidget(nullptr, Qt::TopLeftCorner);
      controls_->deleteLater();
    }
    if (carrier_) {
      carrier_->tabBar()->setObjectName(QString());
      carrier_->removeEventFilter(this);
    }
    watched_carrier_ = nullptr;
    fitted_ = {};
    label_shown_ = std::nullopt;
    label_waits_ = false;
    controls_ = nullptr;
    button_ = nullptr;
    carrier_ = state.centre_group;
    if (carrier_) build_controls();
  }
  QWidget* const controls = controls_.data();
  if (!controls) return;
  button_->setChecked(state.active);
  fit_label();
}

void DockSkin::fit_label() {
  QWidget* const controls = controls_.data();
  shared::Button* const button = button_.data();
  TabGroup* const group = carrier_.data();
  if (!controls || !button || !group) return;
  const QString label = broadcast_label(state_.active, state_.target_count);
  QTabBar* const bar = group->tabBar();
  // The front tab at its least, with the arrows: the label gives way to what is in front,
  // not to the widest tab behind it, which takes the room again when it comes to the front.
  const int least = group->least_strip_width();
  const int room = group->width();
  std::tuple<QString, int, int> now{label, least, room};
  if (now == fitted_) return;
  fitted_ = now;
  button->set_label({});
  // The group may narrow down to the icon alone beside the front tab.
  button->setMinimumWidth(button->sizeHint().width());
  button->set_label(label);
  keep_control_room();
  const int label_width = controls->sizeHint().width();
  // The label stays unless it would leave the front tab no room: the other tabs scroll.
  bool icon_only = label_width + least > room;
  // A label that comes moves every tab of the strip: under the pointer, a click aimed at a
  // tab would land on the control, or on another tab. It waits for the pointer to leave the
  // strip; one the front tab needs the room for goes at once.
  label_waits_ = false;
  if (label_shown_ && !*label_shown_ && !icon_only && (bar->underMouse() || controls->underMouse())) {
    icon_only = true;
    label_waits_ = true;
    fitted_ = {};
  }
  label_shown_ = !icon_only;
  if (icon_only) button->set_label({});
  button->setToolTip(icon_only ? label : i18n::localize("workspace.broadcast.title"));
  button->setAccessibleName(label);
  // The tab widget lays its bar out beside the corner only when the corner is set; a
  // longer label would otherwise lie over the first tabs.
  if (controls->width() != controls->sizeHint().width()) {
    group->setCornerWidget(controls, Qt::TopLeftCorner);
    controls->show();
  }
}

}  // namespace korvane::workspace

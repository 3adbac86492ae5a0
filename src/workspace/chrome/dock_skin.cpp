#include "workspace/chrome/dock_skin.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>

#include "app/actions/action.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/dock/dock_area.h"

namespace korvane::workspace {

QString broadcast_label(bool active, std::size_t targets) {
  if (!active) return i18n::localize("workspace.broadcast.title");
  if (targets >= 2) return i18n::localize("workspace.broadcast.active", {{"count", std::to_string(targets)}});
  return i18n::localize("workspace.broadcast.choose");
}

DockSkin::DockSkin(DockArea* dock, QWidget* start_page) : QObject(dock), dock_(dock), start_page_(start_page) {
  start_page_->setParent(dock_);
  start_page_->hide();
  dock_->installEventFilter(this);
}

shared::Button* DockSkin::broadcast_button() const { return button_.data(); }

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

void DockSkin::set_centre_groups(const std::vector<TabGroup*>& groups) {
  for (TabGroup* group : groups) {
    QTabBar* bar = group->tabBar();
    if (bar->property("korvaneSideways").toBool()) continue;
    bar->setProperty("korvaneSideways", true);
    bar->installEventFilter(this);
  }
}

bool DockSkin::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dock_ && event->type() == QEvent::Resize && show_start_page_) place_start_page();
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

void DockSkin::set_broadcast_state(const BroadcastSkinState& state) {
  state_ = state;
  if (carrier_ != state.centre_group) {
    if (carrier_ && button_) {
      carrier_->setCornerWidget(nullptr, Qt::TopLeftCorner);
      button_->deleteLater();
    }
    button_ = nullptr;
    carrier_ = state.centre_group;
    if (carrier_) {
      auto* controls = new shared::Button("toggle-terminal-broadcast", {}, shared::ButtonVariant::Ghost, carrier_);
      controls->set_icon("icons/megaphone.svg");
      controls->set_size(shared::ButtonSize::Small);
      controls->setCheckable(true);
      controls->setFocusPolicy(Qt::NoFocus);
      controls->setToolTip(i18n::localize("workspace.broadcast.title"));
      controls->on_click([controls] {
        ui::dispatch_action(controls, ui::ActionValue(app::make_action(app::ActionId::ToggleTerminalBroadcast)));
      });
      carrier_->setCornerWidget(controls, Qt::TopLeftCorner);
      controls->show();
      button_ = controls;
    }
  }
  if (button_) {
    button_->set_label(broadcast_label(state.active, state.target_count));
    button_->setChecked(state.active);
  }
}

}  // namespace korvane::workspace

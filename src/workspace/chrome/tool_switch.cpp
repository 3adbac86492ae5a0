#include "workspace/chrome/tool_switch.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/tool_sidebar.h"
#include "tool_panel/sidebar_tool.h"

namespace korvane::workspace {

using settings::SidebarTool;
namespace {

// One tool: its icon over its name (the icon alone when compact), filled while chosen.
class ToolButton : public QAbstractButton {
 public:
  ToolButton(SidebarTool tool, bool compact, QWidget* parent)
      : QAbstractButton(parent), tool_(tool), compact_(compact) {
    ui::set_element_id(this, "tool-" + std::string(settings::sidebar_tool_name(tool)));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setText(tool_panel::tool_kind_label(tool));
    setToolTip(text());
    setAccessibleName(text());
    QPointer<ToolButton> from(this);
    // The mark follows the sidebar (show_tools), not the click.
    connect(this, &QAbstractButton::clicked, this, [from, tool] {
      if (from) ui::dispatch_action(from, app::action_value(app::ActionId::ToggleTool, app::ToolChoice{tool}));
    });
  }
  QSize sizeHint() const override {
    const auto& kit = shared::kit_style();
    if (compact_) return {kit.px(2.25), kit.px(2.25)};
    return {kit.px(4.75), kit.px(3.25)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& kit = shared::kit_style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -1);
    if (selected_ || isDown() || underMouse()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(
          kit.color(selected_ ? "accent.background" : "table.hover.background", palette().midlight().color()));
      painter.drawRoundedRect(box, kit.px(0.375), kit.px(0.375));
    }
    if (hasFocus()) {
      painter.setPen(QPen(kit.color("ring", palette().highlight().color()), 1.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), kit.px(0.375), kit.px(0.375));
    }
    const QColor ink = kit.color(selected_ ? "accent.foreground" : "muted.foreground", palette().text().color());
    const int icon = kit.px(compact_ ? 1.0 : 1.125);
    const int top = compact_ ? (height() - icon) / 2 : kit.px(0.5);
    shared::paint_icon(painter, QRect((width() - icon) / 2, top, icon, icon), tool_panel::tool_icon(tool_), ink);
    if (compact_) return;
    QFont small = font();
    small.setPixelSize(kit.px(0.6875));
    painter.setFont(small);
    painter.setPen(ink);
    const QRect label(1, top + icon + kit.px(0.25), width() - 2, height() - top - icon - kit.px(0.25));
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, label.width()));
  }
  // Up and Down move along the column.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
      auto* column = parentWidget();
      const auto buttons = column->findChildren<ToolButton*>(Qt::FindDirectChildrenOnly);
      const auto at = buttons.indexOf(this);
      const auto next = at + (event->key() == Qt::Key_Down ? 1 : -1);
      if (next >= 0 && next < buttons.size()) buttons[next]->setFocus(Qt::TabFocusReason);
      return;
    }
    QAbstractButton::keyPressEvent(event);
  }

 public:
  SidebarTool tool() const { return tool_; }
  void set_selected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
  }

 private:
  SidebarTool tool_;
  bool compact_;
  bool selected_ = false;
};

}  // namespace

ToolSwitch::ToolSwitch(QWidget* parent) : QWidget(parent) {
  ui::set_element_id(this, "tool-switch");
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, shared::kit_style().px(0.25), 0, 0);
  column_->setSpacing(shared::kit_style().px(0.125));
  column_->addStretch(1);
  hide();
}

void ToolSwitch::rebuild(bool compact) {
  for (auto* old : findChildren<ToolButton*>(Qt::FindDirectChildrenOnly)) delete old;
  for (std::size_t i = 0; i < tools_.size(); ++i)
    column_->insertWidget(int(i), new ToolButton(tools_[i], compact, this), 0, Qt::AlignHCenter);
}

void ToolSwitch::show_tools(const std::vector<SidebarTool>& offered, std::optional<SidebarTool> current, bool compact) {
  if (!built_ || offered != tools_ || compact != compact_) {
    tools_ = offered;
    compact_ = compact;
    built_ = true;
    rebuild(compact);
  }
  for (auto* button : findChildren<ToolButton*>(Qt::FindDirectChildrenOnly))
    button->set_selected(current && button->tool() == *current);
  setVisible(!tools_.empty());
}

}  // namespace korvane::workspace

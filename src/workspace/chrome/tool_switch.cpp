#include "workspace/chrome/tool_switch.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/actions/action_binding.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/tool_sidebar.h"
#include "tool_panel/sidebar_tool.h"

namespace korvane::workspace {

using settings::SidebarTool;
// A name too wide for the button breaks at its last space that lets the first line fit
// ("AI" over "assistant"); what still does not fit is cut with "…".
QStringList tool_label_lines(const QFontMetrics& metrics, const QString& name, int width) {
  if (metrics.horizontalAdvance(name) <= width) return {name};
  for (qsizetype at = name.lastIndexOf(' '); at > 0; at = name.lastIndexOf(' ', at - 1)) {
    const QString first = name.left(at);
    if (metrics.horizontalAdvance(first) <= width)
      return {first, metrics.elidedText(name.mid(at + 1), Qt::ElideRight, width)};
  }
  return {metrics.elidedText(name, Qt::ElideRight, width)};
}

namespace {

// The fill of a chosen or pointed-at button stands this far inside the button.
constexpr int kBoxInset = 2;

QFont tool_label_font(const QFont& base) {
  QFont small = base;
  small.setPixelSize(shared::kit_style().px(0.6875));
  return small;
}

// What a button's width gives beyond its name's lines: the name stays inside the fill,
// clear of its edges.
int label_margins() {
  return 2 * (kBoxInset + shared::kit_style().px(0.25));
}

int label_room(int width) {
  return width - label_margins();
}

// The buttons' width: 4.75 rem, or more where a word of a tool's name needs it (the
// Japanese "プロジェクト"), so that a name is broken at its spaces and never cut.
int button_width(const std::vector<SidebarTool>& tools, const QFont& base) {
  const QFontMetrics metrics(tool_label_font(base));
  int widest = 0;
  for (SidebarTool tool : tools)
    for (const QString& word : tool_panel::tool_kind_label(tool).split(u' ', Qt::SkipEmptyParts))
      widest = std::max(widest, metrics.horizontalAdvance(word));
  return std::max(shared::kit_style().px(4.75), widest + label_margins());
}

// One tool: its icon over its name (the icon alone when compact), filled while chosen.
class ToolButton : public QAbstractButton {
 public:
  ToolButton(SidebarTool tool, bool compact, int width, QWidget* parent)
      : QAbstractButton(parent), tool_(tool), compact_(compact), width_(width) {
    ui::set_element_id(this, "tool-" + std::string(settings::sidebar_tool_name(tool)));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    relabel(width);
    QPointer<ToolButton> from(this);
    // The mark follows the sidebar (show_tools), not the click.
    connect(this, &QAbstractButton::clicked, this, [from, tool] {
      if (from) ui::dispatch_action(from, app::action_value(app::ActionId::ToggleTool, app::ToolChoice{tool}));
    });
  }
  QSize sizeHint() const override {
    const auto& kit = shared::kit_style();
    if (compact_) return {kit.px(2.25), kit.px(2.25)};
    const QFontMetrics metrics(tool_label_font(font()));
    const auto extra = qsizetype(tool_label_lines(metrics, text(), label_room(width_)).size()) - 1;
    return {width_, kit.px(3.25) + int(extra) * metrics.height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& kit = shared::kit_style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kBoxInset, 1, -kBoxInset, -1);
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
    painter.setFont(tool_label_font(font()));
    painter.setPen(ink);
    const int room = label_room(width());
    QRect line((width() - room) / 2, top + icon + kit.px(0.25), room, painter.fontMetrics().height());
    for (const QString& row : tool_label_lines(painter.fontMetrics(), text(), line.width())) {
      painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, row);
      line.translate(0, line.height());
    }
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
  // The name in the language in force, in a column `width` wide.
  void relabel(int width) {
    width_ = width;
    setText(tool_panel::tool_kind_label(tool_));
    setToolTip(text());
    setAccessibleName(text());
    updateGeometry();
    update();
  }
  void set_selected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
  }

 private:
  SidebarTool tool_;
  bool compact_;
  int width_;
  bool selected_ = false;
};

}  // namespace

ToolSwitch::ToolSwitch(QWidget* parent) : QWidget(parent) {
  ui::set_element_id(this, "tool-switch");
  shared::mark_toast_bar(this, shared::ToastBar::Right);
  column_ = new QVBoxLayout(this);
  size_column();
  column_->addStretch(1);
  hide();
}

void ToolSwitch::rebuild(bool compact) {
  for (auto* old : findChildren<ToolButton*>(Qt::FindDirectChildrenOnly)) delete old;
  const int width = button_width(tools_, font());
  for (std::size_t i = 0; i < tools_.size(); ++i)
    column_->insertWidget(int(i), new ToolButton(tools_[i], compact, width, this), 0, Qt::AlignHCenter);
}

void ToolSwitch::size_column() {
  column_->setContentsMargins(0, shared::kit_style().px(0.25), 0, 0);
  column_->setSpacing(shared::kit_style().px(0.125));
}

void ToolSwitch::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange && event->type() != QEvent::StyleChange) return;
  // The names, and the column's width that the widest of them sets, in the new language or
  // at the new interface font size.
  if (event->type() == QEvent::StyleChange) size_column();
  const int width = button_width(tools_, font());
  for (auto* button : findChildren<ToolButton*>(Qt::FindDirectChildrenOnly)) button->relabel(width);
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

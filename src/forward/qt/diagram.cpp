#include "forward/qt/diagram.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QTextOption>
#include <algorithm>

#include "i18n/i18n.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/motion.h"

namespace korvane::forward {
namespace {

constexpr int kFrameMs = 16;

QString text(const char* key, const i18n::Args& args = {}) {
  return i18n::localize(key, args);
}

DiagramBox box(const char* title, const char* kind_key, const char* icon, QString detail) {
  return {text(title), text(kind_key), std::move(detail), icon};
}

}  // namespace

DiagramBoxes diagram_boxes(hosts::ForwardKind kind, const QString& bind, const QString& target) {
  const std::string bind_text = bind.toStdString();
  const QString listens = text("forward.diagram.listens", {{"bind", bind_text}});
  const QString onward = text("forward.diagram.connects_onward");
  const char* local = "forward.diagram.local";
  const char* server = "forward.diagram.server";
  switch (kind) {
    case hosts::ForwardKind::Remote:
      return {box("forward.diagram.entrance", server, "icons/server.svg", listens),
              box("forward.diagram.exit", local, "icons/laptop.svg", onward),
              box("forward.diagram.target", "forward.diagram.target_service", "icons/target.svg", target)};
    case hosts::ForwardKind::Dynamic:
      return {box("forward.diagram.entrance", local, "icons/laptop.svg", QStringLiteral("SOCKS ") + bind),
              box("forward.diagram.exit", server, "icons/server.svg", onward),
              box("forward.diagram.target", "forward.diagram.anywhere", "icons/globe.svg",
                  text("forward.diagram.app_chooses"))};
    case hosts::ForwardKind::Local: break;
  }
  return {box("forward.diagram.entrance", local, "icons/laptop.svg", listens),
          box("forward.diagram.exit", server, "icons/server.svg", onward),
          box("forward.diagram.target", "forward.diagram.target_service", "icons/target.svg", target)};
}

ForwardDiagram::ForwardDiagram(QWidget* parent) : QWidget(parent) {
  setObjectName("forward-diagram");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  clock_ = [] { return std::chrono::steady_clock::now(); };
  reduced_ = shared::desktop_reduces_motion();
  frames_.setInterval(kFrameMs);
  connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void ForwardDiagram::set_values(const QString& bind, const QString& target, std::uint64_t kind_changes,
                                hosts::ForwardKind kind) {
  bind_ = bind;
  target_ = target;
  kind_ = kind;
  // A new kind starts the dot again at the tunnel's entrance.
  if (cycle_ != kind_changes) {
    cycle_ = kind_changes;
    start_ = clock_();
  }
  const auto boxes = diagram_boxes(kind_, bind_, target_);
  setAccessibleName(boxes.entrance.label + QStringLiteral(" \u2192 ") + boxes.exit.label + QStringLiteral(" \u2192 ") +
                    boxes.destination.label);
  update();
}

void ForwardDiagram::set_reduced_motion(bool reduced) {
  reduced_ = reduced;
  follow_motion();
  update();
}

FlowDots ForwardDiagram::dots_now() const {
  if (reduced_) return {};
  return flow_dots(flow_phase(clock_() - start_));
}

QSize ForwardDiagram::sizeHint() const {
  const auto& style = shared::kit_style();
  return {style.px(36), style.px(7.5)};
}

QSize ForwardDiagram::minimumSizeHint() const {
  return {0, sizeHint().height()};
}

void ForwardDiagram::showEvent(QShowEvent*) {
  follow_motion();
}

void ForwardDiagram::hideEvent(QHideEvent*) {
  frames_.stop();
}

void ForwardDiagram::follow_motion() {
  if (!reduced_ && isVisible())
    frames_.start();
  else
    frames_.stop();
}

void ForwardDiagram::paintEvent(QPaintEvent*) {
  const auto& style = shared::kit_style();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor fg = palette().color(QPalette::WindowText);
  const QColor muted = style.color("muted.foreground", fg);
  const QColor primary = style.color("primary.background", fg);
  const QColor border = style.color("border", muted);
  const QColor fill = style.color("background", palette().color(QPalette::Base));
  QFont xsmall = font();
  xsmall.setPixelSize(style.px(0.75));
  QFont small = font();
  small.setPixelSize(style.px(0.875));
  small.setWeight(QFont::Medium);

  const int gap = style.px(0.5);
  const int segment = style.px(5);
  const int box_width = std::max(0, (width() - 2 * segment - 4 * gap) / 3);
  const int caption = QFontMetrics(xsmall).height();
  const DiagramBoxes boxes = diagram_boxes(kind_, bind_, target_);
  const FlowDots dots = dots_now();

  auto draw_box = [&](int x, const DiagramBox& b) {
    painter.setFont(xsmall);
    painter.setPen(muted);
    painter.drawText(QRect(x, 0, box_width, caption), Qt::AlignCenter,
                     QFontMetrics(xsmall).elidedText(b.title, Qt::ElideRight, box_width));
    const QRectF frame(x + 0.5, caption + style.px(0.25) + 0.5, box_width - 1, height() - caption - style.px(0.25) - 1);
    painter.setPen(border);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, style.radius, style.radius);
    const int pad = style.px(0.5);
    const int icon = QFontMetrics(font()).height();
    int y = static_cast<int>(frame.top()) + pad;
    shared::paint_icon(painter, QRect(x + (box_width - icon) / 2, y, icon, icon), b.icon, fg);
    y += icon + style.px(0.25);
    const int inner = box_width - 2 * pad;
    painter.setFont(small);
    painter.setPen(fg);
    const int label_height = QFontMetrics(small).height();
    // A long name may reach into the frame's padding, never past its border.
    const int label_room = std::max(inner, box_width - 2 * style.px(0.125));
    painter.drawText(QRect(x + (box_width - label_room) / 2, y, label_room, label_height), Qt::AlignCenter,
                     QFontMetrics(small).elidedText(b.label, Qt::ElideRight, label_room));
    y += label_height + style.px(0.25);
    painter.setFont(xsmall);
    painter.setPen(muted);
    // A host name longer than the box breaks where it must rather than being cut at both sides.
    QTextOption wrap(Qt::AlignHCenter | Qt::AlignTop);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(QRectF(x + pad, y, inner, static_cast<int>(frame.bottom()) - y - pad / 2), b.detail, wrap);
  };

  auto draw_segment = [&](int x, bool tunnel, const FlowDot& dot) {
    const QColor line = tunnel ? primary : muted;
    painter.setFont(xsmall);
    painter.setPen(muted);
    const QString label = text(tunnel ? "forward.diagram.tunnel" : "forward.diagram.plain");
    // The caption may reach into the gaps beside the connection, not into the boxes.
    const int lock = tunnel ? style.px(0.75) + style.px(0.25) : 0;
    const int room = segment + 2 * gap - lock;
    const int advance = QFontMetrics(xsmall).horizontalAdvance(label);
    const int label_width = std::min(room, advance);
    const int left = x + (segment - lock - label_width) / 2;
    if (tunnel)
      shared::paint_icon(painter, QRect(left, (caption - style.px(0.75)) / 2, style.px(0.75), style.px(0.75)),
                         "icons/lock.svg", muted);
    painter.drawText(QRect(left + lock, 0, label_width + 1, caption), Qt::AlignCenter,
                     advance <= room ? label : QFontMetrics(xsmall).elidedText(label, Qt::ElideRight, room));
    const int arrow = style.px(0.75);
    const int lane_width = segment - arrow;
    const int middle = caption + style.px(0.25) + (height() - caption - style.px(0.25)) / 2;
    const double thickness = tunnel ? style.px(0.125) : 1.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(line);
    painter.drawRect(QRectF(x, middle - thickness / 2, lane_width, thickness));
    shared::paint_icon(painter, QRect(x + lane_width, middle - arrow / 2, arrow, arrow), "icons/arrow-right.svg", line);
    if (dot.visible) {
      const double side = style.px(0.5);
      QColor color = primary;
      color.setAlphaF(dot.opacity);
      painter.setBrush(color);
      const QRectF r(x + 0.85 * dot.position * lane_width, middle - side / 2, side, side);
      const double round = style.radius <= 0 ? 0 : side / 2;
      painter.drawRoundedRect(r, round, round);
    }
  };

  int x = 0;
  draw_box(x, boxes.entrance);
  x += box_width + gap;
  draw_segment(x, true, dots.tunnel);
  x += segment + gap;
  draw_box(x, boxes.exit);
  x += box_width + gap;
  draw_segment(x, false, dots.plain);
  x += segment + gap;
  draw_box(x, boxes.destination);
}

}  // namespace korvane::forward

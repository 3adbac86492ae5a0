/*
 * Draws a forward as three boxes joined by two arrows, the first standing for the SSH tunnel and
 * the second for the plain connection. set_values stores the endpoints and the kind; both painting
 * and measuring then rebuild the boxes from them through diagram_boxes and take their sizes from
 * metrics_of, so the height asked of the layout fits what paintEvent draws. A timer only asks for
 * repaints, and each paint works out the dots from the time passed since start_. The timer runs
 * between the show and hide events, and not at all under reduced motion.
 */
#include "forward/qt/diagram.h"

#include <QPainter>
#include <QPainterPath>
#include <QEvent>
#include <QRectF>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

#include "i18n/i18n.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/motion.h"

namespace korvane::forward {
namespace {

// About 60 repaints a second.
constexpr int kFrameMs = 16;

QString text(const char* key, const i18n::Args& args = {}) {
  return i18n::localize(key, args);
}

// The title and kind are translation keys, while the detail is finished text. The icon pointer is
// kept as it is, so it must outlive the box, as a string literal does.
DiagramBox box(const char* title, const char* kind_key, const char* icon, QString detail) {
  return {text(title), text(kind_key), std::move(detail), icon};
}

// The sizes of one picture `width` pixels wide, in the widget's font.
struct Metrics {
  QFont xsmall, small;
  int gap = 0, segment = 0, box_width = 0, caption = 0, pad = 0, icon = 0, label = 0, spacing = 0;
  int frame_top() const { return caption + spacing; }
  int detail_width() const { return std::max(0, box_width - 2 * pad); }
  // From the frame's top to the detail's first line.
  int above_detail() const { return pad + icon + spacing + label + spacing; }
};

// Three boxes share what two segments and four gaps leave. With a segment of 80, a gap of 8 and a
// width of 576, each box gets (576 - 160 - 32) / 3 = 128 pixels. A width too small for the
// segments gives boxes of 0, never a negative width.
Metrics metrics_of(const QFont& font, int width) {
  const auto& style = shared::kit_style();
  Metrics m;
  m.xsmall = font;
  m.xsmall.setPixelSize(style.px(0.75));
  m.small = font;
  m.small.setPixelSize(style.px(0.875));
  m.small.setWeight(QFont::Medium);
  m.gap = style.px(0.5);
  m.segment = style.px(5);
  m.box_width = std::max(0, (width - 2 * m.segment - 4 * m.gap) / 3);
  m.caption = QFontMetrics(m.xsmall).height();
  m.pad = style.px(0.5);
  m.icon = QFontMetrics(font).height();
  m.label = QFontMetrics(m.small).height();
  m.spacing = style.px(0.25);
  return m;
}

// Breaks the detail into lines of `width`, at a word boundary where there is one (a host
// name longer than the box breaks where it must), centred; the height the lines take.
int lay_out_detail(QTextLayout& layout, qreal width) {
  QTextOption wrap(Qt::AlignHCenter | Qt::AlignTop);
  wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(wrap);
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width must be set before the height is read, because the line is filled and measured
    // only then.
    line.setLineWidth(width);
    line.setPosition({0, y});
    y += line.height();
  }
  layout.endLayout();
  // Rounded up, so that a fraction of a pixel does not cut the last line.
  return static_cast<int>(std::ceil(y));
}

// Uses the same line breaking as the painting, so the measured height is the drawn one.
int detail_height(const QString& detail, const Metrics& m) {
  QTextLayout layout(detail, m.xsmall);
  return lay_out_detail(layout, m.detail_width());
}

}  // namespace

// A remote forward swaps the two ends: the server listens and this computer connects onward. A
// dynamic forward ignores `target`, because each application names its own destination.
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
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Without this flag in the policy a layout would not ask heightForWidth, and wrapped details
  // could be cut.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  clock_ = [] { return std::chrono::steady_clock::now(); };
  reduced_ = shared::desktop_reduces_motion();
  frames_.setInterval(kFrameMs);
  // update has several overloads; this picks the one without arguments. The timer is not started
  // here but by showEvent.
  connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void ForwardDiagram::set_values(const QString& bind, const QString& target, std::uint64_t kind_changes,
                                hosts::ForwardKind kind) {
  bind_ = bind;
  target_ = target;
  kind_ = kind;
  // A new kind starts the dot again at the tunnel's entrance.
  if (cycle_ != kind_changes) {
    // cycle_ begins empty, so the first call also sets start_. Later calls with the same count,
    // such as one for each character typed, leave the dot running where it is.
    cycle_ = kind_changes;
    start_ = clock_();
  }
  const auto boxes = diagram_boxes(kind_, bind_, target_);
  setAccessibleName(boxes.entrance.label + QStringLiteral(" \u2192 ") + boxes.exit.label + QStringLiteral(" \u2192 ") +
                    boxes.destination.label);
  updateGeometry();  // a longer endpoint may take more lines
  update();
}

// The position follows the clock, not the number of frames painted, so a late or skipped repaint
// does not slow the dot.
FlowDots ForwardDiagram::dots_now() const {
  if (reduced_) return {};
  return flow_dots(flow_phase(clock_() - start_));
}

// As tall as the tallest box, whose detail shows whole however many lines it takes.
int ForwardDiagram::heightForWidth(int width) const {
  // Measures for the width asked about, which need not be the widget's present one. If the details
  // take 1, 3 and 1 lines, all boxes get room for 3.
  const Metrics m = metrics_of(font(), width);
  const DiagramBoxes boxes = diagram_boxes(kind_, bind_, target_);
  int detail = 0;
  for (const DiagramBox* b : {&boxes.entrance, &boxes.exit, &boxes.destination})
    detail = std::max(detail, detail_height(b->detail, m));
  return m.frame_top() + m.above_detail() + detail + m.pad;
}

QSize ForwardDiagram::sizeHint() const {
  const int width = shared::kit_style().px(36);
  return {width, heightForWidth(width)};
}

// However wide: a box with one line of detail.
QSize ForwardDiagram::minimumSizeHint() const {
  // A width of 0 is enough here, because only the box width depends on it; the heights come from
  // the font and the style.
  const Metrics m = metrics_of(font(), 0);
  return {0, m.frame_top() + m.above_detail() + QFontMetrics(m.xsmall).height() + m.pad};
}

void ForwardDiagram::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Every measure comes from the font or the style, so the layout must ask for the height again.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
}

void ForwardDiagram::showEvent(QShowEvent*) {
  follow_motion();
}

void ForwardDiagram::hideEvent(QHideEvent*) {
  // Stops the timer outright instead of calling follow_motion, because a minimized window gets a
  // hide event while isVisible still returns true.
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
  const Metrics m = metrics_of(font(), width());
  const QFont& xsmall = m.xsmall;
  const QFont& small = m.small;
  const int gap = m.gap;
  const int segment = m.segment;
  const int box_width = m.box_width;
  const int caption = m.caption;
  const DiagramBoxes boxes = diagram_boxes(kind_, bind_, target_);
  // Read once, so that both segments show the same moment.
  const FlowDots dots = dots_now();

  auto draw_box = [&](int x, const DiagramBox& b) {
    painter.setFont(xsmall);
    painter.setPen(muted);
    painter.drawText(QRect(x, 0, box_width, caption), Qt::AlignCenter,
                     QFontMetrics(xsmall).elidedText(b.title, Qt::ElideRight, box_width));
    // The half pixel puts the one-pixel border on pixel centres, where antialiasing keeps it
    // sharp; the size is one less so that the far edges stay inside the widget.
    const QRectF frame(x + 0.5, m.frame_top() + 0.5, box_width - 1, height() - m.frame_top() - 1);
    painter.setPen(border);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, style.radius, style.radius);
    const int pad = m.pad;
    int y = m.frame_top() + pad;
    shared::paint_icon(painter, QRect(x + (box_width - m.icon) / 2, y, m.icon, m.icon), b.icon, fg);
    y += m.icon + m.spacing;
    painter.setFont(small);
    painter.setPen(fg);
    // A long name may reach into the frame's padding, never past its border.
    const int label_room = std::max(m.detail_width(), box_width - 2 * style.px(0.125));
    painter.drawText(QRect(x + (box_width - label_room) / 2, y, label_room, m.label), Qt::AlignCenter,
                     QFontMetrics(small).elidedText(b.label, Qt::ElideRight, label_room));
    y += m.label + m.spacing;
    painter.setPen(muted);
    QTextLayout detail(b.detail, xsmall);
    // The lines are centred within detail_width, so drawing them one pad in from the box's edge
    // centres them in the box.
    lay_out_detail(detail, m.detail_width());
    detail.draw(&painter, QPointF(x + pad, y));
  };

  auto draw_segment = [&](int x, bool tunnel, const FlowDot& dot) {
    const QColor line = tunnel ? primary : muted;
    painter.setFont(xsmall);
    painter.setPen(muted);
    const QString label = text(tunnel ? "forward.diagram.tunnel" : "forward.diagram.plain");
    // The caption may reach into the gaps beside the connection, not into the boxes.
    const int lock = tunnel ? style.px(0.75) + style.px(0.25) : 0;
    // With a segment of 80, gaps of 8 and 16 for the lock, the label has 80 pixels. A label of 90
    // is elided to that and starts at x - 8, so lock and label fill exactly the segment and its
    // two gaps.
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
    // Half the height below the caption and its spacing, which is the middle of the boxes' frames.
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
      // The factor stops the dot short of the arrow: with a lane of 68 and a side of 8, position 1
      // puts its left edge at 57.8 and its right edge at 65.8.
      const QRectF r(x + 0.85 * dot.position * lane_width, middle - side / 2, side, side);
      // A theme with square corners gets a square dot.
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

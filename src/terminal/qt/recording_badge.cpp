#include "terminal/qt/recording_badge.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include "i18n/i18n.h"
#include "shared/kit_style.h"
#include "shared/motion.h"
#include "terminal/qt/find_bar.h"
#include "terminal/qt/terminal_view.h"
#include "ui/element_id.h"

namespace korvane::terminal {
namespace {

constexpr int kBlinkMs = 500;
constexpr double kFadedDot = 0.3;

}  // namespace

RecordingBadge::RecordingBadge(std::string_view element_id, TerminalView* view)
    : QWidget(view), view_(view), text_(i18n::localize("terminal.recording.badge")) {
  shared::install_kit();
  ui::set_element_id(this, element_id);
  setAccessibleName(text_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  blink_.setInterval(kBlinkMs);
  connect(&blink_, &QTimer::timeout, this, [this] { blink(); });
  view->installEventFilter(this);
  hide();
  follow();
}

void RecordingBadge::follow() {
  const auto& path = view_->engine().recording_path();
  if (path == shown_) return;
  shown_ = path;
  dot_shown_ = true;
  if (!path) {
    blink_.stop();
    hide();
    return;
  }
  text_ = i18n::localize("terminal.recording.badge");
  setAccessibleName(text_);
  setToolTip(i18n::localize("terminal.recording.file", {{"path", *path}}));
  // A desktop that asks for less motion gets a steady dot.
  if (!shared::desktop_reduces_motion()) blink_.start();
  place();
  show();
  raise();
}

void RecordingBadge::blink() {
  dot_shown_ = !dot_shown_;
  update();
}

QFont RecordingBadge::text_font() const {
  QFont f = font();
  f.setPixelSize(shared::kit_style().px(0.75));
  return f;
}

QSize RecordingBadge::sizeHint() const {
  const auto& style = shared::kit_style();
  const QFontMetrics fm(text_font());
  return {style.px(0.5) * 2 + style.px(0.5) + style.px(0.375) + fm.horizontalAdvance(text_),
          std::max(fm.height(), style.px(0.5)) + style.px(0.125) * 2 + 2};
}

// Under the find bar while it is open, else where it would stand; both end at the same
// right edge, clear of the scrollbar.
void RecordingBadge::place() {
  resize(sizeHint());
  const auto& style = shared::kit_style();
  int right = view_->width() - 16;
  if (auto* bar = view_->findChild<QScrollBar*>(); bar && bar->isVisible()) right -= bar->width();
  int top = style.px(0.5);
  const FindBar* find = view_->find_bar();
  stacked_ = find && find->isVisible();
  if (stacked_) {
    right = find->geometry().right() + 1;
    top = find->geometry().bottom() + 1 + style.px(0.25);
  }
  const QPoint at(std::max(0, right - width()), top);
  if (pos() != at) move(at);
}

void RecordingBadge::paintEvent(QPaintEvent*) {
  const auto& style = shared::kit_style();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(style.color("border", Qt::gray), 1));
  painter.setBrush(style.color("popover.background", Qt::white));
  painter.drawRoundedRect(box, style.radius, style.radius);
  const double dot = style.px(0.5);
  const QRectF mark(style.px(0.5), (height() - dot) / 2, dot, dot);
  painter.setPen(Qt::NoPen);
  painter.setOpacity(dot_shown_ ? 1.0 : kFadedDot);
  painter.setBrush(style.color("danger.background", Qt::red));
  painter.drawEllipse(mark);
  painter.setOpacity(1.0);
  painter.setFont(text_font());
  painter.setPen(style.color("popover.foreground", Qt::black));
  const QRect text_box(int(mark.right()) + style.px(0.375), 0, width(), height());
  painter.drawText(text_box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

bool RecordingBadge::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_) {
    // A repaint follows every start and stop of a recording and every opening or closing of
    // the find bar, and a resize moves the find bar; the badge is placed after these events,
    // not inside them.
    // Other events may come while the view is being taken apart: only these two read it.
    const bool paint = event->type() == QEvent::Paint;
    const bool find_open = paint && view_->find_bar() && view_->find_bar()->isVisible();
    const bool moved = event->type() == QEvent::Resize || (paint && isVisible() && find_open != stacked_);
    if (moved || (paint && view_->engine().recording_path() != shown_))
      QMetaObject::invokeMethod(
          this,
          [this] {
            follow();
            if (isVisible()) place();
          },
          Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvane::terminal

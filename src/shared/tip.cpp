#include "shared/tip.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMargins>
#include <QObject>
#include <QSize>
#include <QTextDocument>
#include <QTextOption>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

namespace korvane::shared {
namespace {

// The tip keeps this far from the area's edges, and stands this far below the pointer, or
// above it.
constexpr int kTipMargin = 8;
constexpr int kTipBelow = 20;
constexpr int kTipAbove = 8;
// The tip keeps this far from the text it leaves readable.
constexpr int kTipClear = 4;

// The label lays its text out once before its wrapping can be widened to break inside a word
// too long for a line.
void break_anywhere(QLabel* tip) {
  (void)tip->heightForWidth(std::max(tip->width(), 1));
  auto* document = tip->findChild<QTextDocument*>();
  if (!document) return;
  QTextOption option = document->defaultTextOption();
  if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere) return;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document->setDefaultTextOption(option);
}

constexpr char kBreaksName[] = "korvane-tip-breaks";

// Qt lays a tip's text out anew at word boundaries when the tip is shown or restyled: before
// each painting of this tip its wrapping is widened again. The tip is Qt's one label, which
// other widgets' tips reuse: theirs are left alone.
class AnywhereBreaks : public QObject {
 public:
  AnywhereBreaks(QLabel* tip, QString text) : QObject(tip), text_(std::move(text)) {
    setObjectName(QString::fromLatin1(kBreaksName));
    tip->installEventFilter(this);
  }
  void serve(QString text) { text_ = std::move(text); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The tip is a child of the widget it tells of, and goes with it: while it is being
    // taken down it is a label no more.
    auto* tip = qobject_cast<QLabel*>(watched);
    if (tip && event->type() == QEvent::Paint && tip->text() == text_) break_anywhere(tip);
    return false;
  }

 private:
  QString text_;
};

// A tip no wider than `width`, its frame included.
void narrow_tip(QLabel* tip, int width) {
  const int frame = tip->frameGeometry().width() - tip->width();
  if (tip->frameGeometry().width() <= width) return;
  auto* breaks = static_cast<AnywhereBreaks*>(
      tip->findChild<QObject*>(QString::fromLatin1(kBreaksName), Qt::FindDirectChildrenOnly));
  if (breaks)
    breaks->serve(tip->text());
  else
    new AnywhereBreaks(tip, tip->text());
  break_anywhere(tip);
  const int inner = std::max(1, width - frame);
  tip->resize(inner, tip->heightForWidth(inner));
}

// How wide the tip's frame is with no line of its text broken. Qt sizes a rich tip to a
// squarish box of its own choosing and breaks lines that would fit the area.
int unbroken_width(QLabel* tip) {
  auto* document = tip->findChild<QTextDocument*>();
  if (!document) return tip->frameGeometry().width();
  const std::unique_ptr<QTextDocument> copy(document->clone());
  copy->setDefaultFont(document->defaultFont());
  copy->setTextWidth(-1);
  const int text = int(std::ceil(copy->idealWidth()));
  const int frame = tip->frameGeometry().width() - tip->contentsRect().width();
  return text + frame + 2 * tip->margin() + std::max(tip->indent(), 0) + 1;
}

// A tip whose lines are whole when they fit `width`, its frame included; broken where
// their lines end when they do not.
void fit_tip(QLabel* tip, int width) {
  const int unbroken = unbroken_width(tip);
  if (unbroken > width) return narrow_tip(tip, width);
  if (unbroken <= tip->frameGeometry().width()) return;
  const int inner = unbroken - (tip->frameGeometry().width() - tip->width());
  tip->resize(inner, tip->heightForWidth(inner));
}

// Below the pointer where the tip fits there, else above it: a tip pushed up under the
// pointer (at the screen's bottom, over the status bar) would go again at once.
int tip_top(int pointer_y, int height, const QRect& inside) {
  const int below = pointer_y + kTipBelow;
  if (below + height <= inside.bottom() + 1) return below;
  const int above = pointer_y - kTipAbove - height;
  if (above >= inside.top()) return above;
  return std::clamp(below, inside.top(), std::max(inside.top(), inside.bottom() + 1 - height));
}

// Just below `clear` where the tip fits there, else just above it; none where neither fits.
std::optional<int> top_clear_of(const QRect& clear, int height, const QRect& inside) {
  const int below = clear.bottom() + 1 + kTipClear;
  if (below >= inside.top() && below + height <= inside.bottom() + 1) return below;
  const int above = clear.top() - kTipClear - height;
  if (above >= inside.top() && above + height <= inside.bottom() + 1) return above;
  return std::nullopt;
}

}  // namespace

QLabel* shown_tip() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->inherits("QTipLabel") && top->isVisible()) return qobject_cast<QLabel*>(top);
  return nullptr;
}

QString wrapping_tooltip(const QString& text) {
  if (text.isEmpty()) return {};
  QString escaped = text.toHtmlEscaped();
  escaped.replace(u'\n', QStringLiteral("<br>"));
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + escaped + QStringLiteral("</p>");
}

void show_tip_inside(const QPoint& pointer, const QString& tip, QWidget* widget, const QRect& area, const QRect& hot,
                     const QRect& clear) {
  // Qt first shows the tip where it would place it. That place must not be under the pointer
  // either: the widget would hear the pointer leave, and Qt closes the tip soon after, moved
  // or not. Low in the area, Qt is shown a point at its top instead.
  const QPoint first = pointer.y() > area.center().y() ? QPoint(pointer.x(), area.top()) : pointer;
  QToolTip::showText(first, tip, widget, hot);
  QLabel* label = shown_tip();
  if (!label) return;
  const QRect inside = area.marginsRemoved(QMargins(kTipMargin, kTipMargin, kTipMargin, kTipMargin));
  fit_tip(label, std::max(1, inside.width()));
  const QSize drawn = label->frameGeometry().size();
  const int x = std::clamp(pointer.x(), inside.left(), std::max(inside.left(), inside.right() + 1 - drawn.width()));
  const std::optional<int> clear_top = clear.isEmpty() ? std::nullopt : top_clear_of(clear, drawn.height(), inside);
  label->move(x, clear_top.value_or(tip_top(pointer.y(), drawn.height(), inside)));
}

}  // namespace korvane::shared

#include "shared/keys_order.h"

#include <QList>
#include <QWidget>

namespace korvane::shared {

void keys_after(QWidget* before, QWidget* subtree) {
  if (!before || !subtree) return;
  // Walk its own subtree only, because the window's whole chain can hold thousands of
  // widgets.
  QList<QWidget*> controls = subtree->findChildren<QWidget*>();
  controls.prepend(subtree);
  for (QWidget* w : controls) {
    if (w->focusPolicy() == Qt::NoFocus) continue;
    QWidget::setTabOrder(before, w);
    before = w;
  }
}

void keys_before(QWidget* subtree, QWidget* target) {
  if (!subtree || !target || subtree->window() != target->window()) return;
  const auto outside = [&](QWidget* w) {
    return w != subtree && !subtree->isAncestorOf(w) && w != target && !target->isAncestorOf(w);
  };
  QWidget* before = target->previousInFocusChain();
  while (before != target && (before->focusPolicy() == Qt::NoFocus || !outside(before)))
    before = before->previousInFocusChain();
  if (before == target) return;
  keys_after(before, subtree);
}

void keys_in_row(QWidget* row, const QList<QWidget*>& controls) {
  if (!row) return;
  QList<QWidget*> takers;
  for (QWidget* w : controls)
    if (w && w->focusPolicy() != Qt::NoFocus && row->isAncestorOf(w)) takers.append(w);
  if (takers.isEmpty()) return;
  QWidget* before = row->previousInFocusChain();
  // Stop at the window itself: going past it would wrap round to the window's last controls.
  while (before != row && before != row->window() &&
         (before->focusPolicy() == Qt::NoFocus || row->isAncestorOf(before)))
    before = before->previousInFocusChain();
  if (before == row || before == row->window() || row->isAncestorOf(before)) before = takers.takeFirst();
  for (QWidget* w : takers) {
    QWidget::setTabOrder(before, w);
    before = w;
  }
}

}  // namespace korvane::shared

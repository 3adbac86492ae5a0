#pragma once

// Where a widget's controls stand in the order Tab walks. Qt orders the keys by when a
// widget was made or moved into its window, so controls that a view builds again (header
// buttons, an editor drawn after its page) would otherwise drift to the end of the window's
// order, away from what they belong to.

#include <QList>

class QWidget;

namespace korvane::shared {

// The controls of `subtree` (itself and its descendants that take the focus, in the order
// they stand in the tree) follow `before` in the keys order, one after the other.
void keys_after(QWidget* before, QWidget* subtree);

// The controls of `subtree` come just before `target` in the keys order: after the nearest
// control before `target` that is neither in `subtree` nor in `target`. Nothing moves when
// there is no such control.
void keys_before(QWidget* subtree, QWidget* target);

// The controls of a row, listed in the order they are drawn, follow one another in the keys
// order where the row's controls stand: after the nearest control before `row` that is not
// inside it, or after the first of them when the row's window holds no such control.
void keys_in_row(QWidget* row, const QList<QWidget*>& controls);

}  // namespace korvane::shared

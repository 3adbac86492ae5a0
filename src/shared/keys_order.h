#pragma once

// Where a widget's controls stand in the order Tab walks. Qt orders the keys by when a
// widget was made or moved into its window, so controls that a view builds again (header
// buttons, an editor drawn after its page) would otherwise drift to the end of the window's
// order, away from what they belong to.

class QWidget;

namespace korvane::shared {

// The controls of `subtree` (itself and its descendants that take the focus, in the order
// they stand in the tree) follow `before` in the keys order, one after the other.
void keys_after(QWidget* before, QWidget* subtree);

// The controls of `subtree` come just before `target` in the keys order: after the nearest
// control before `target` that is neither in `subtree` nor in `target`. Nothing moves when
// there is no such control.
void keys_before(QWidget* subtree, QWidget* target);

}  // namespace korvane::shared

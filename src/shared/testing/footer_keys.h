#pragma once

// How the keyboard walks a dialog's footer: its buttons that Tab can reach, in the order they
// are drawn from left to right, and the order the focus takes through them when the user
// presses Tab from the first and Shift+Tab back from the last.

#include <QAbstractButton>
#include <QApplication>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "shared/dialog.h"

namespace korvane::shared::testing {

struct FooterWalk {
  std::vector<std::string> drawn;  // element ids, left to right
  std::vector<std::string> tab;    // where each Tab from the first drawn one took the focus
  std::vector<std::string> back;   // where each Shift+Tab from the last took it, put back left to right
};

inline std::string id_of(const QWidget* w) {
  return w ? w->objectName().toStdString() : std::string("(none)");
}

// The dialog must be on show. It is made the active window first, as it is for the user
// before the keys reach it; the keys go to whatever has the focus.
inline FooterWalk walk_footer(Dialog* dialog) {
  FooterWalk walk;
  DialogFooter* footer = dialog ? dialog->footer() : nullptr;
  if (!footer) return walk;
  dialog->activateWindow();
  if (!QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 5000)) return walk;
  std::vector<QAbstractButton*> buttons;
  for (auto* b : footer->findChildren<QAbstractButton*>())
    if (b->isVisible() && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus)) buttons.push_back(b);
  std::sort(buttons.begin(), buttons.end(), [footer](QWidget* a, QWidget* b) {
    return a->mapTo(footer, QPoint(0, 0)).x() < b->mapTo(footer, QPoint(0, 0)).x();
  });
  for (auto* b : buttons) walk.drawn.push_back(id_of(b));
  if (buttons.empty()) return walk;
  const auto press = [dialog](Qt::Key key, Qt::KeyboardModifiers mods) {
    QWidget* at = QApplication::focusWidget();
    QTest::keyClick(at ? at : dialog, key, mods);
    return id_of(QApplication::focusWidget());
  };
  buttons.front()->setFocus(Qt::TabFocusReason);
  walk.tab.push_back(id_of(QApplication::focusWidget()));
  for (std::size_t i = 1; i < buttons.size(); ++i) walk.tab.push_back(press(Qt::Key_Tab, Qt::NoModifier));
  buttons.back()->setFocus(Qt::BacktabFocusReason);
  walk.back.push_back(id_of(QApplication::focusWidget()));
  for (std::size_t i = 1; i < buttons.size(); ++i) walk.back.push_back(press(Qt::Key_Backtab, Qt::ShiftModifier));
  std::reverse(walk.back.begin(), walk.back.end());
  return walk;
}

}  // namespace korvane::shared::testing

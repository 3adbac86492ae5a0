#pragma once

// The notices raised for a window, oldest first, wherever they are drawn, and their texts;
// closing every one of them, each by its own close button as the user would, so that a
// test starts from a clear corner; what of a notice the user can read; and whether notices
// coming and going over a dialog leave each of its controls where and as large as it was.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QTabBar>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "shared/notifications.h"
#include "shared/testing/drawn_text.h"

namespace korvane::shared::testing {

// The toasts raised for the area's window, over it or over a dialog that stands on it.
inline std::vector<Toast*> toasts(const NotificationArea* area) {
  return area->toasts();
}

// The texts (title and message) of the window's toasts.
inline std::vector<std::string> toast_texts(QWidget* window) {
  std::vector<std::string> out;
  if (auto* area = notification_area(window))
    for (auto* t : toasts(area))
      out.push_back((t->notification().title + " | " + t->notification().message).toStdString());
  return out;
}

// The toasts raised for the window (over it or over a dialog on it) that are not drawn whole,
// with what cuts them: a title or message line running past its toast, or the toast past
// the window it stands in.
inline std::vector<std::string> cut_notice_texts(QWidget* window) {
  std::vector<std::string> out;
  for (Toast* toast : toasts(notification_area(window))) {
    if (!toast->isVisible()) continue;
    const std::string name = toast->notification().message.toStdString();
    QWidget* holder = toast->window();
    if (!holder->rect().contains(QRect(toast->mapTo(holder, QPoint(0, 0)), toast->size())))
      out.push_back(name + ": the toast runs past its window");
    for (const char* id : {"notification-title", "notification-message"}) {
      auto* line = toast->findChild<QLabel*>(QString::fromLatin1(id));
      if (!line || !line->isVisible()) continue;
      if (auto drawn = testsupport::label_drawn_whole_inside(*line, *toast); !drawn)
        out.push_back(name + ": " + id + ": " + drawn.message());
    }
  }
  return out;
}

inline void dismiss_all_notifications(QWidget* window) {
  for (Toast* toast : toasts(notification_area(window)))
    if (auto* close = toast->findChild<QAbstractButton*>(QStringLiteral("notification-close"))) close->click();
}

// The toast's rectangle on the screen.
inline QRect on_screen(const QWidget* toast) {
  return {toast->mapToGlobal(QPoint(0, 0)), toast->size()};
}

// A window of the program on show that covers part of the toast: any but the one it is drawn
// in and those that one stands over. None when the toast can be read whole.
inline QWidget* window_over(const Toast* toast) {
  const QWidget* host = toast->window();
  const QRect at = on_screen(toast);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const auto type = w->windowType();
    if (w == host || !w->isVisible() || (type != Qt::Window && type != Qt::Dialog)) continue;
    bool under = false;
    for (const QWidget* p = host->parentWidget(); p && !under; p = p->window()->parentWidget())
      under = p->window() == w;
    if (!under && w->frameGeometry().intersects(at)) return w;
  }
  return nullptr;
}

// Whether the user can read the toast: on show, whole inside the window it is drawn in, and
// no other window of the program over it.
inline bool readable(const Toast* toast) {
  const QWidget* host = toast->window();
  return toast->isVisible() && QRect(host->mapToGlobal(QPoint(0, 0)), host->size()).contains(on_screen(toast)) &&
         !window_over(toast);
}

// A toast that hangs below the bottom edge of the screen, out of sight: a dialog that grows
// downwards for its notices leaves them there when it stands too low.
inline bool below_screen(const Toast* toast) {
  const QScreen* screen = toast->window()->screen();
  return screen && on_screen(toast).bottom() > screen->availableGeometry().bottom();
}

// The messages of the window's notices that the user can read, oldest first.
inline std::vector<QString> readable_notices(QWidget* window) {
  std::vector<QString> out;
  for (const Toast* toast : notification_area(window)->toasts())
    if (readable(toast)) out.push_back(toast->notification().message);
  return out;
}

// An input, button or label on show in a dialog and the part of the screen it is drawn on.
struct DrawnControl {
  const QWidget* widget;
  QRect at;
  QSize size{};  // the whole of it, drawn or not
};

inline std::vector<DrawnControl> drawn_controls(QWidget* dialog) {
  std::vector<DrawnControl> out;
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (w->window() != dialog || !w->isVisible()) continue;
    bool in_notices = false;
    for (const QObject* o = w; o && o != dialog && !in_notices; o = o->parent())
      in_notices = dynamic_cast<const NotificationArea*>(o) != nullptr;
    const bool control = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
                         qobject_cast<QComboBox*>(w) || qobject_cast<QTabBar*>(w) ||
                         qobject_cast<QAbstractScrollArea*>(w);
    // What a scroll area or another parent clips away is not drawn.
    QRect at = on_screen(w);
    for (const QWidget* p = w->parentWidget(); p && p != dialog; p = p->parentWidget()) at &= on_screen(p);
    if (control && !in_notices && !at.isEmpty()) out.push_back({w, at, w->size()});
  }
  return out;
}

inline std::string control_name(const QWidget* w) {
  return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
      .toStdString();
}

// Each control of `before`, drawn when the dialog's top-left corner stood at `was_at`, that is
// no longer drawn in the same place inside the dialog and as large as it was: a dialog that
// moves as a whole squeezes nothing, one that presses its form together to make room does.
inline std::vector<std::string> squeezed(const QWidget* dialog, const std::vector<DrawnControl>& before,
                                         QPoint was_at) {
  const QPoint moved = dialog->mapToGlobal(QPoint(0, 0)) - was_at;
  const auto now = drawn_controls(const_cast<QWidget*>(dialog));
  std::vector<std::string> out;
  for (const auto& b : before) {
    const auto it = std::find_if(now.begin(), now.end(), [&](const auto& c) { return c.widget == b.widget; });
    if (it == now.end())
      out.push_back(control_name(b.widget) + " went out of sight");
    else if (it->at != b.at.translated(moved))
      out.push_back(control_name(b.widget) + " was pressed together or moved inside the dialog");
  }
  return out;
}

// Where the toasts on show in `dialog` stand on the screen.
inline std::vector<QRect> shown_toasts(QWidget* dialog) {
  // By their own type: neither declares itself to Qt's casts.
  std::vector<QRect> toasts;
  for (const QObject* child : dialog->children())
    if (const auto* area = dynamic_cast<const NotificationArea*>(child))
      for (const QObject* o : area->children())
        if (const auto* t = dynamic_cast<const Toast*>(o); t && t->isVisible()) toasts.push_back(on_screen(t));
  return toasts;
}

// Each control of `before` that is no longer drawn where and as large as it was, or that a
// toast on show in the dialog lies over, named by its element id or kind.
inline std::vector<std::string> moved_or_covered(QWidget* dialog, const std::vector<DrawnControl>& before) {
  const std::vector<QRect> toasts = shown_toasts(dialog);
  std::vector<std::string> out;
  const auto now = drawn_controls(dialog);
  for (const auto& c : now) {
    const auto was = std::find_if(before.begin(), before.end(), [&](const auto& b) { return b.widget == c.widget; });
    const std::string name = control_name(c.widget);
    if (was == before.end()) continue;
    if (was->at != c.at) out.push_back(name + " moved or changed its size");
    for (const QRect& t : toasts)
      if (t.intersects(c.at)) out.push_back(name + " is covered by a notice");
  }
  for (const auto& b : before)
    if (std::none_of(now.begin(), now.end(), [&](const auto& c) { return c.widget == b.widget; }))
      out.push_back("a control went out of sight");
  return out;
}

// Each control of `before` whose size changed, or that a toast on show in the dialog lies
// over: a dialog that moves, or whose form scrolls to make room, squeezes and covers nothing.
inline std::vector<std::string> covered_or_resized(QWidget* dialog, const std::vector<DrawnControl>& before) {
  const std::vector<QRect> toasts = shown_toasts(dialog);
  std::vector<std::string> out;
  const auto now = drawn_controls(dialog);
  for (const auto& b : before) {
    const std::string name = control_name(b.widget);
    const auto it = std::find_if(now.begin(), now.end(), [&](const auto& c) { return c.widget == b.widget; });
    if (it == now.end()) continue;
    // The view of a form that scrolls may give up height; what it holds keeps its size.
    if (!qobject_cast<const QAbstractScrollArea*>(b.widget) && it->widget->size() != b.size)
      out.push_back(name + " changed its size");
    for (const QRect& t : toasts)
      if (t.intersects(it->at)) out.push_back(name + " is covered by a notice");
  }
  return out;
}

// Whether the whole of `w` is drawn on its screen.
inline bool on_the_screen(const QWidget* w) {
  const QScreen* screen = w->screen();
  return screen && w->isVisible() && screen->availableGeometry().contains(on_screen(w));
}

// A window 600 px high standing on the bottom edge of its screen: a dialog over it cannot
// grow downwards past the window, nor far past the screen.
inline void make_short(QWidget* window) {
  const QRect screen = window->screen()->availableGeometry();
  window->setGeometry(window->x(), screen.bottom() + 1 - 600, window->width(), 600);
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// From a clear corner, three times over: raises a notice of one line, then one of two lines and
// then more than the screen holds for `window` as the program does while `dialog` stands over
// it, then closes them as the user
// would, and tells what moved, shrank or was covered on the way, where a notice could not be
// read, and when the dialog did not come back to its height once they had gone.
inline std::vector<std::string> notice_faults(QWidget* window, QWidget* dialog) {
  const auto settle = [] {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  };
  dismiss_all_notifications(window);
  settle();
  const auto before = drawn_controls(dialog);
  const int height = dialog->height();
  std::vector<std::string> out;
  // With more notices than the screen holds below the dialog, the older ones wait hidden; the
  // newest always shows.
  const auto look = [&](const std::string& when, bool all_fit = true) {
    settle();
    for (auto& fault : moved_or_covered(dialog, before)) out.push_back(when + ": " + fault);
    const auto raised = notification_area(window)->toasts();
    for (const Toast* t : raised) {
      if (!all_fit && !t->isVisible() && t != raised.back()) continue;
      if (!readable(t) || t->window() != dialog || below_screen(t))
        out.push_back(when + ": a notice cannot be read there");
    }
  };
  for (int round = 1; round <= 3; ++round) {
    const std::string at = "round " + std::to_string(round) + ", ";
    push_notification(window, form_error_notification(QStringLiteral("Enter a name.")));
    look(at + "one line");
    push_notification(window, {NotificationKind::Success, QStringLiteral("Connected"),
                               QStringLiteral("The other side answered, and what was sent there can be read back "
                                              "from it as it was written."),
                               "two-lines", std::chrono::milliseconds(0)});
    look(at + "two lines");
    for (int i = 0; i < 8; ++i)
      push_notification(window, {NotificationKind::Info, QStringLiteral("Copied"),
                                 QStringLiteral("What was chosen is on the clipboard, ready to be pasted "
                                                "wherever it is wanted next."),
                                 "many-" + std::to_string(i), std::chrono::milliseconds(0)});
    look(at + "more than fit", false);
    dismiss_all_notifications(window);
    look(at + "closed");
    if (dialog->height() != height)
      out.push_back(at + "closed: " + std::to_string(dialog->height()) + " px high, was " + std::to_string(height));
  }
  return out;
}

}  // namespace korvane::shared::testing

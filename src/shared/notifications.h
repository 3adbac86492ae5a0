#pragma once

// Toasts and the notification area of a window. The area lies over the window's content
// in its top-right corner, below the bars along the window's top and left of a bar along its
// right edge; toasts stack downwards, newest at the top, and each expires after its time
// unless the pointer rests on it. A notification with an id replaces the
// one shown with the same id. The area is the window's notification state: it is made on
// first use and lives as long as the window.

#include <QFrame>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace korvane::shared {

// Plain: no type mark, for a notice that is neither news of an outcome nor a warning.
enum class NotificationKind { Info, Success, Warning, Error, Plain };

// A small button under the message.
struct NotificationAction {
  std::string element_id;
  QString label;
  std::function<void()> on_click;
};

struct Notification {
  NotificationKind kind = NotificationKind::Info;
  QString title;  // empty: the message alone
  QString message;
  std::optional<std::string> id;  // none: never replaced, dismissed only by itself
  // Zero keeps the toast until it is closed.
  std::chrono::milliseconds duration{5000};
  std::optional<NotificationAction> action;
  // A click on the toast itself (not on its buttons); none: the toast takes no clicks.
  std::function<void()> on_click;
};

// The fixed id that every form's validation notice carries, so that one replaces the other.
inline constexpr char kFormErrorId[] = "form-error";

// An error notice of a dialog's form, under kFormErrorId; it stays until dismissed.
Notification form_error_notification(const QString& message);

class Toast;

class NotificationArea : public QWidget {
 public:
  explicit NotificationArea(QWidget* window);

  void push(Notification notification);
  // Removes every toast with that id; nothing when none is shown.
  void dismiss(std::string_view id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void remove(Toast* toast);
  void place();
  // The room the bars leave: the bottom of the ones stacked along the window's top, and the
  // left side of the ones along its right edge.
  int ceiling();
  int wall();
  std::vector<Toast*> toasts_;
  bool place_pending_ = false;  // a bar changed: placed again on the next turn
};

class Toast : public QFrame {
 public:
  Toast(Notification notification, std::function<void(Toast*)> on_close, QWidget* parent);
  const Notification& notification() const { return notification_; }

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Notification notification_;
  QTimer* expiry_ = nullptr;
};

// Marks a bar of controls along an edge of the window (its title bar, a tab strip, a dialog's
// heading along the top; a column of switches along the right): the toasts keep clear of it
// while it shows, as they would cover its buttons.
enum class ToastBar { Top, Right };
void mark_toast_bar(QWidget* bar, ToastBar edge);

// The window's area, made on first use. `window` may be any widget of the window.
NotificationArea* notification_area(QWidget* window);
void push_notification(QWidget* window, Notification notification);
void dismiss_notification(QWidget* window, std::string_view id);
// Dismisses the form-error notice of the window: the close step of every app dialog.
void update_window_notifications(QWidget* window);

}  // namespace korvane::shared

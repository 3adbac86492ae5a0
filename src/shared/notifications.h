#pragma once

// Toasts and the notification area of a window. The area lies over the window's content
// in its top-right corner, below the bars along the window's top and left of a bar along its
// right edge, or in the room the window keeps for it below the rest (a dialog does); toasts stack
// downwards, newest at the top, and each expires after its time unless the pointer rests on
// it. A notification with an id replaces the one shown with the same id. The area draws the
// toasts that stand in its window: it is made on first use and lives as long as the window.
//
// A window and the dialogs that stand over it are one family, which keeps one list of the
// notices its windows raised. Each is drawn where it can be read: over the program's dialog
// that has the focus, or that stands modal over the window, and in the window itself
// otherwise. When the window being read changes (a dialog opens, closes or takes the focus)
// the notices are drawn anew where they are read then; a dialog's own notices go with it when
// it closes. A dialog that already says what a notice says (one opened to answer it) does not
// draw it.

#include <QFrame>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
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
  // The field a form's error is about (a text input or a select): drawn with the danger
  // border while the notice stands, and plain again once it goes; it takes the focus, so
  // that a form that scrolls shows it.
  QPointer<QWidget> field;
};

// The fixed id that every form's validation notice carries, so that one replaces the other.
inline constexpr char kFormErrorId[] = "form-error";

class TextInput;
class TextArea;
class Select;

// An error notice of a dialog's form, under kFormErrorId; it stays until dismissed. With the
// input it is about, that input is marked for as long as the notice stands.
Notification form_error_notification(const QString& message, TextInput* field = nullptr);
Notification form_error_notification(const QString& message, TextArea* field);
Notification form_error_notification(const QString& message, Select* field);

class Toast;
class FamilyNotices;

class NotificationArea : public QWidget {
 public:
  explicit NotificationArea(QWidget* window);

  // Shows a notice of this window, over the window it is read in.
  void push(Notification notification);
  // Removes every toast of this window with that id; nothing when none is shown.
  void dismiss(std::string_view id);
  // The toasts of this window on show, wherever they are drawn, oldest first.
  std::vector<Toast*> toasts() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class FamilyNotices;
  FamilyNotices* family() const;
  // Draws the toast here, in its place by age.
  void take(Toast* toast);
  // Draws it here no longer. A window that goes out of sight is fitted on the next turn: it
  // may be going for good, and nothing of it is to be laid out then.
  void drop(Toast* toast, bool fit_now);
  void place();
  static void set_waiting(Toast* toast, bool waiting);
  // The room the bars leave: the bottom of the ones stacked along the window's top, and the
  // left side of the ones along its right edge.
  int ceiling();
  int wall();
  // The window's own room for its notices, made as tall as `height`, of which the newest
  // notice takes `newest`: where the toasts' top stands then, or none when the window keeps
  // no such room.
  std::optional<int> fit_room(int height, int newest);
  // The height the toasts may fill.
  int free_height();
  QPointer<QObject> family_;    // the notices of the window's family
  std::vector<Toast*> shown_;   // drawn here, oldest first
  bool place_pending_ = false;  // a bar changed: placed again on the next turn
  bool fitting_ = false;        // the window is being fitted to its room
};

class Toast : public QFrame {
 public:
  // `expiry`, when the notice has a time, runs it; it belongs to the notice, not to this
  // drawing of it.
  Toast(Notification notification, QTimer* expiry, std::function<void()> on_close, QWidget* parent);
  const Notification& notification() const { return notification_; }

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class NotificationArea;
  friend class FamilyNotices;
  Notification notification_;
  QPointer<QTimer> expiry_;
  std::uint64_t order_ = 0;  // raised after every toast with a lower one
  bool waiting_ = false;     // no room for it yet: hidden, its time stopped
};

// Marks a bar of controls along an edge of the window (its title bar, a tab strip, a dialog's
// heading along the top; a column of switches along the right): the toasts keep clear of it
// while it shows, as they would cover its buttons.
enum class ToastBar { Top, Right };
void mark_toast_bar(QWidget* bar, ToastBar edge);
// Marks the room a window keeps for its notices: an empty strip last in its layout, along its
// bottom edge, as a dialog keeps below its footer. The toasts stand in it, and the room and
// the window grow downwards by their height, so that they neither cover nor squeeze what is
// above; the window keeps its top where it stood.
void mark_toast_room(QWidget* room);
// Of the window's room, the height its newest notice takes with its gaps: the least of the
// room that must stand on the screen for that notice to be read. 0 while none shows.
int newest_notice_room(const QWidget* window);

// Marks a dialog opened to answer the notices with `id` (a warning's review): they are not
// drawn in it, as it says what they say in words of its own, and their buttons would only
// open it again.
void mark_answering(QWidget* dialog, std::string_view id);

// The window's area, made on first use. `window` may be any widget of the window.
NotificationArea* notification_area(QWidget* window);
// The window that the window of `widget` stands over in the end (itself when it stands over
// none): a task that may outlive its dialog keeps it to tell its outcome.
QWidget* outermost_window(QWidget* widget);
void push_notification(QWidget* window, Notification notification);
void dismiss_notification(QWidget* window, std::string_view id);
// Dismisses the form-error notice of the window: the close step of every app dialog.
void update_window_notifications(QWidget* window);
// The form-error notices of the window on show now, wherever they are drawn: a commit that
// raises none anew has passed its checks, and one that stays from before is stale.
std::vector<QPointer<Toast>> form_errors(QWidget* window);

}  // namespace korvane::shared

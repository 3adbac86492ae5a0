#pragma once

// System notifications through the FreeDesktop notification service on the session bus.
// Remote programs choose these texts, so control characters go and the body, which the
// service reads as markup, is escaped.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QDBusServiceWatcher;

namespace korvane::workspace {

struct DesktopNotice {
  QString tag;  // a notice with the tag of a shown one replaces it
  QString title;
  QString body;
};

// Without C0 and C1 control characters and DEL; tabs and line breaks become spaces.
QString strip_control_characters(const QString& text);
// The body as the service's markup subset reads it: stripped, then &, < and > escaped.
QString notice_body_markup(const QString& text);

class NoticeClicks;

class DesktopNotifier {
 public:
  DesktopNotifier();
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // True when a notification service runs on (or can be started by) the session bus. The
  // bus is asked once; the answer holds until the service's owner changes.
  bool available() const;
  // Hands the notice to the service, clickable; false when there is none to take it.
  bool show(const DesktopNotice& notice);
  // The user clicked a shown notice: its tag.
  std::function<void(const QString& tag)> on_activated;

 private:
  // tag -> the service's id of the shown notice; the answers may come after the notifier went.
  std::shared_ptr<std::map<QString, unsigned>> ids_ = std::make_shared<std::map<QString, unsigned>>();
  std::unique_ptr<NoticeClicks> clicks_;  // listens once the first notice went out
  // What the bus last said, and the watch that forgets it when the service comes or goes.
  mutable std::optional<bool> available_;
  mutable std::unique_ptr<QDBusServiceWatcher> owner_watch_;
};

}  // namespace korvane::workspace

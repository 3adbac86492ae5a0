/*
 * Sends notices to the session bus's notification service and brings clicks on them back to the
 * notifier's handler. A notice passes the cached availability check, is cleaned, and goes out as
 * an asynchronous Notify call. The reply stores the service's id under the notice's tag, and that
 * shared map serves both to replace an earlier notice and to match a click to its tag. Replies and
 * clicks arrive through the event loop and hold the map weakly.
 */
#include "workspace/services/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include "i18n/i18n.h"

namespace korvane::workspace {
namespace {

// Serves as both the service name and the interface name in the calls below.
constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

}  // namespace

// The service's report of a click on one of our notices ("default" is the notice itself).
class NoticeClicks final : public QObject {
  Q_OBJECT

 public:
  // The notifier owns this object through clicks_, which is why a plain reference to it is enough.
  explicit NoticeClicks(DesktopNotifier& notifier, std::weak_ptr<std::map<QString, unsigned>> ids)
      : notifier_(notifier), ids_(std::move(ids)) {
    // The empty service name leaves the sender out of the match. The slot's parameters must fit
    // the signal's, an unsigned id and a string, for the call to arrive.
    QDBusConnection::sessionBus().connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kService),
                                          QStringLiteral("ActionInvoked"), this, SLOT(invoked(uint, QString)));
  }

 public Q_SLOTS:
  void invoked(uint id, const QString& action) {
    if (action != QLatin1String("default")) return;
    // The signal also reports other programs' notices; an id that is not in the map ends the loop
    // without a call. Holding the map here keeps the tag passed to the handler alive while the
    // handler runs.
    auto ids = ids_.lock();
    if (!ids) return;
    for (const auto& [tag, shown] : *ids)
      if (shown == id) {
        // Call a copy of the handler, because the handler may show the next notice.
        if (auto handler = notifier_.on_activated) handler(tag);
        return;
      }
  }

 private:
  DesktopNotifier& notifier_;
  std::weak_ptr<std::map<QString, unsigned>> ids_;
};

DesktopNotifier::DesktopNotifier() = default;
// Defined here, where NoticeClicks and QDBusServiceWatcher are complete types, as the unique_ptr
// members need to delete them.
DesktopNotifier::~DesktopNotifier() = default;

QString strip_control_characters(const QString& text) {
  QString out;
  out.reserve(text.size());
  // Goes by whole code points, so a surrogate pair is never split. An escape sequence loses just
  // its ESC: "\x1b[0mok" becomes "[0mok".
  for (char32_t c : text.toUcs4()) {
    if (c == '\t' || c == '\n' || c == '\r') {
      out += QLatin1Char(' ');
    } else if (!is_control(c)) {
      out += QString::fromUcs4(&c, 1);
    }
  }
  return out;
}

QString notice_body_markup(const QString& text) {
  return strip_control_characters(text).toHtmlEscaped();
}

bool DesktopNotifier::available() const {
  // Each question is a blocking round trip on the UI thread: asked once, and again only
  // after the bus said the service's owner changed.
  if (available_) return *available_;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return *(available_ = false);
  QDBusConnectionInterface* names = bus.interface();
  if (!names) return *(available_ = false);
  // The watch starts before the question is put, so a later owner change clears the answer. It is
  // made once and survives each reset.
  if (!owner_watch_) {
    owner_watch_ = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(kService), bus,
                                                         QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(owner_watch_.get(), &QDBusServiceWatcher::serviceOwnerChanged, [this] { available_.reset(); });
  }
  // A running service settles it without the second round trip. A failed reply reads as false here
  // and as an empty list below.
  if (names->isServiceRegistered(QString::fromLatin1(kService)).value()) return *(available_ = true);
  const QStringList activatable = names->activatableServiceNames().value();
  return *(available_ = activatable.contains(QString::fromLatin1(kService)));
}

bool DesktopNotifier::show(const DesktopNotice& notice) {
  if (!available()) return false;
  // Listening starts before the first notice goes out, so its click cannot come too early.
  if (!clicks_) clicks_ = std::make_unique<NoticeClicks>(*this, ids_);
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                     QString::fromLatin1(kService), QStringLiteral("Notify"));
  auto known = ids_->find(notice.tag);
  // Zero asks for a new notice. Once the service has answered 41 for a tag, the next notice with
  // that tag sends 41 and takes its place.
  const unsigned replaces = known == ids_->end() ? 0u : known->second;
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("korvane"));
  // The order and types are fixed by the Notify signature, so the id stays unsigned. The title is
  // plain text and is not escaped; -1 leaves the expiry time to the service.
  call << QStringLiteral("Korvane") << replaces << QString() << strip_control_characters(notice.title)
       << notice_body_markup(notice.body)
       << QStringList{QStringLiteral("default"), i18n::localize("workspace.notice.open")} << hints << -1;
  // Not waited for: a slow service must not hold up the window.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
  const QString tag = notice.tag;
  // The watcher has no parent and deletes itself here. An error reply leaves the map as it was.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [ids = std::weak_ptr(ids_), tag](QDBusPendingCallWatcher* w) {
                     QDBusPendingReply<unsigned> reply = *w;
                     if (auto map = ids.lock(); map && reply.isValid()) (*map)[tag] = reply.value();
                     w->deleteLater();
                   });
  // Means the call was handed to the bus, not that the notice was shown.
  return true;
}

}  // namespace korvane::workspace

#include "desktop_notifications.moc"

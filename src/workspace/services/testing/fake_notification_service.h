#pragma once

// Test support: a private session bus and a small notification service on it that takes
// the real Notify call and can report a click ("ActionInvoked") as a desktop would.

#include <gio/gio.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTest>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace korvane::workspace::testing {

struct ReceivedNotice {
  QString app, summary, body;
  unsigned replaces = 0;
  QStringList actions;
  unsigned id = 0;
};

class FakeNotificationService final : public QDBusVirtualObject {
 public:
  std::vector<ReceivedNotice> received;

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Notify") || message.arguments().size() != 8) return false;
    const auto args = message.arguments();
    ReceivedNotice n{args[0].toString(), args[3].toString(), args[4].toString(), args[1].toUInt(),
                     args[5].toStringList()};
    n.id = n.replaces ? n.replaces : static_cast<unsigned>(received.size() + 41);
    received.push_back(n);
    connection.send(message.createReply(QVariant::fromValue(n.id)));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
};

// dbus-daemon on a private address, made the session bus of this process, with the
// service registered under the desktop's name.
class NotificationBus {
 public:
  NotificationBus() {
    const auto log = dir_.path() / "address";
    daemon_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"}, log);
    (void)QTest::qWaitFor(
        [&] {
          std::ifstream in(log);
          std::getline(in, address_);
          return !address_.empty();
        },
        10000);
    env_ = std::make_unique<testsupport::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address_);
    service_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(address_), "korvane-fake-notifications"));
    ok_ = service_->isConnected() && service_->registerVirtualObject("/org/freedesktop/Notifications", &fake) &&
          service_->registerService("org.freedesktop.Notifications");
  }
  ~NotificationBus() {
    // The keyring's connection to this bus (the app lock asks the Secret Service) would end
    // the process when the bus goes: GIO's shared session bus exits on close.
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(shared, FALSE);
      g_object_unref(shared);
    }
    service_->unregisterService("org.freedesktop.Notifications");
    service_->unregisterObject("/org/freedesktop/Notifications");
    service_.reset();
    QDBusConnection::disconnectFromBus("korvane-fake-notifications");
  }
  bool ok() const { return ok_; }
  const std::string& address() const { return address_; }
  // The service leaves the bus, as when the desktop's notification daemon stops, and comes back.
  bool withdraw() { return service_->unregisterService("org.freedesktop.Notifications"); }
  bool restore() { return service_->registerService("org.freedesktop.Notifications"); }

  // What a desktop sends when the user clicks the notice (the "default" action).
  void click(unsigned id) {
    auto signal =
        QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    signal << id << QStringLiteral("default");
    service_->send(signal);
  }

  FakeNotificationService fake;

 private:
  testsupport::TempDir dir_{"korvane-bus"};
  std::unique_ptr<testsupport::ChildProcess> daemon_;
  std::string address_;
  std::unique_ptr<testsupport::ScopedEnv> env_;
  std::unique_ptr<QDBusConnection> service_;
  bool ok_ = false;
};

}  // namespace korvane::workspace::testing

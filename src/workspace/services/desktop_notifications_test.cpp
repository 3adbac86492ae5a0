// Desktop notifications over a private session bus with a stand-in notification
// service that takes the real Notify call.
#include "workspace/services/desktop_notifications.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTest>
#include <fstream>
#include <sstream>

#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace korvane::workspace {
namespace {
using namespace std::chrono_literals;

struct Received {
  QString app, summary, body;
  unsigned replaces = 0;
};

class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  std::vector<Received> received;
 public Q_SLOTS:
  unsigned Notify(const QString& app, unsigned replaces, const QString&, const QString& summary, const QString& body,
                  const QStringList&, const QVariantMap&, int) {
    received.push_back({app, summary, body, replaces});
    return replaces ? replaces : static_cast<unsigned>(received.size() + 40);
  }
};

TEST(DesktopNotifications, GoToTheServiceEscapedAndReplaceByTag) {
  testsupport::TempDir dir("korvane-bus");
  const auto log = dir.path() / "address";
  testsupport::ChildProcess bus({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, log);
  std::string address;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::ifstream in(log);
        std::getline(in, address);
        return !address.empty();
      },
      10000));
  testsupport::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", address);
  DesktopNotifier notifier;

  auto service = QDBusConnection::connectToBus(QString::fromStdString(address), "korvane-fake-notifications");
  ASSERT_TRUE(service.isConnected());
  FakeNotifications fake;
  ASSERT_TRUE(service.registerObject("/org/freedesktop/Notifications", &fake, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
  ASSERT_TRUE(notifier.available());

  ASSERT_TRUE(notifier.show({"terminal:remote:1", "web: Bell\x07", "<b>done</b> & \x1b[0mok"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.received.size() == 1; }, 5000));
  EXPECT_EQ(fake.received[0].app, "Korvane");
  EXPECT_EQ(fake.received[0].summary, "web: Bell");
  EXPECT_EQ(fake.received[0].body, "&lt;b&gt;done&lt;/b&gt; &amp; [0mok");
  EXPECT_EQ(fake.received[0].replaces, 0u);
  QTest::qWait(200);  // the service's id comes back
  ASSERT_TRUE(notifier.show({"terminal:remote:1", "web: Bell", "again"}));
  ASSERT_TRUE(notifier.show({"terminal:local:1", "shell", "other tab"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.received.size() == 3; }, 5000));
  EXPECT_EQ(fake.received[1].replaces, 41u) << "the same tag replaces the shown notice";
  EXPECT_EQ(fake.received[2].replaces, 0u);
  service.unregisterService("org.freedesktop.Notifications");
  QDBusConnection::disconnectFromBus("korvane-fake-notifications");
}

}  // namespace
}  // namespace korvane::workspace

#include "desktop_notifications_test.moc"

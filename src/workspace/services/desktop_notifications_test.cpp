// Desktop notifications over a private session bus with a stand-in notification
// service that takes the real Notify call.
#include "workspace/services/desktop_notifications.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

#include "workspace/services/testing/fake_notification_service.h"

namespace korvane::workspace {
namespace {
using namespace std::chrono_literals;

// One bus for the whole program: the session bus connection, once made, stays with it.
class DesktopNotifications : public ::testing::Test {
 public:
  static void SetUpTestSuite() { bus_ = std::make_unique<testing::NotificationBus>(); }
  static void TearDownTestSuite() { bus_.reset(); }

 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_->ok());
    bus_->fake.received.clear();
  }
  testing::NotificationBus& bus = *bus_;

 private:
  static inline std::unique_ptr<testing::NotificationBus> bus_;
};

TEST_F(DesktopNotifications, GoToTheServiceEscapedWithTheirClickAndReplaceByTag) {
  auto& fake = bus.fake;
  DesktopNotifier notifier;
  std::vector<QString> clicked;
  notifier.on_activated = [&](const QString& tag) { clicked.push_back(tag); };
  ASSERT_TRUE(notifier.available());

  ASSERT_TRUE(notifier.show({"terminal:remote:1", "web: Bell\x07", "<b>done</b> & \x1b[0mok"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.received.size() == 1; }, 5000));
  EXPECT_EQ(fake.received[0].app, "Korvane");
  EXPECT_EQ(fake.received[0].summary, "web: Bell");
  EXPECT_EQ(fake.received[0].body, "&lt;b&gt;done&lt;/b&gt; &amp; [0mok");
  EXPECT_EQ(fake.received[0].replaces, 0u);
  ASSERT_GE(fake.received[0].actions.size(), 2);
  EXPECT_EQ(fake.received[0].actions[0], "default") << "a click on the notice comes back";
  // The service's id for the notice comes back in a reply nothing here can see: a while for it.
  QTest::qWait(200);
  ASSERT_TRUE(notifier.show({"terminal:remote:1", "web: Bell", "again"}));
  ASSERT_TRUE(notifier.show({"terminal:local:1", "shell", "other tab"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.received.size() == 3; }, 5000));
  EXPECT_EQ(fake.received[1].replaces, 41u) << "the same tag replaces the shown notice";
  EXPECT_EQ(fake.received[2].replaces, 0u);

  QTest::qWait(200);  // the ids of the last two notices come back, as above
  bus.click(fake.received[2].id);
  bus.click(999);  // another program's notice
  ASSERT_TRUE(QTest::qWaitFor([&] { return !clicked.empty(); }, 5000));
  QTest::qWait(100);  // a while in which the other program's click, were it taken, would come
  EXPECT_EQ(clicked, std::vector<QString>{"terminal:local:1"});
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t count_of(const std::string& text, std::string_view word) {
  std::size_t n = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

// Whether a service is there is a blocking question to the bus: asked once, not for every
// notice, and asked again when the service leaves or comes back.
TEST_F(DesktopNotifications, TheBusIsAskedOnceUntilTheServiceComesOrGoes) {
  testsupport::TempDir dir{"korvane-bus-monitor"};
  const auto log = dir.path() / "monitor";
  testsupport::ChildProcess monitor({"dbus-monitor", "--address", bus.address(), "type='method_call'"}, log);
  // The monitor prints the bus's greeting once it watches.
  ASSERT_TRUE(QTest::qWaitFor([&] { return file_text(log).find("NameAcquired") != std::string::npos; }, 10000));
  // Every call before this marker has reached the monitor once the marker has.
  const auto seen_up_to_here = [&](const char* marker) {
    auto call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                               "GetNameOwner");
    call << QString::fromLatin1(marker);
    (void)QDBusConnection::sessionBus().call(call);
    const std::string wanted = std::string("string \"") + marker + "\"";
    return QTest::qWaitFor([&] { return file_text(log).find(wanted) != std::string::npos; }, 10000);
  };

  DesktopNotifier notifier;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(notifier.available());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(notifier.show({QString("tag:%1").arg(i), "title", "body"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bus.fake.received.size() == 3; }, 5000));
  ASSERT_TRUE(seen_up_to_here("korvane.first"));
  EXPECT_EQ(count_of(file_text(log), "member=NameHasOwner"), 1u) << file_text(log);
  EXPECT_EQ(count_of(file_text(log), "member=ListActivatableNames"), 0u);

  ASSERT_TRUE(bus.withdraw());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.available(); }, 5000)) << "the service left";
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(notifier.available());
  ASSERT_TRUE(seen_up_to_here("korvane.second"));
  // Asked again once, when the bus said the owner left.
  const std::string after_leaving = file_text(log);
  EXPECT_EQ(count_of(after_leaving, "member=NameHasOwner"), 2u) << after_leaving;
  EXPECT_EQ(count_of(after_leaving, "member=ListActivatableNames"), 1u) << after_leaving;

  ASSERT_TRUE(bus.restore());
  ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.available(); }, 5000)) << "the service came back";
  ASSERT_TRUE(notifier.show({"tag:back", "title", "back"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bus.fake.received.size() == 4; }, 5000));
}

}  // namespace
}  // namespace korvane::workspace

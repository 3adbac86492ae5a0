// Desktop notifications over a private session bus with a stand-in notification
// service that takes the real Notify call.
#include "workspace/services/desktop_notifications.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "workspace/services/testing/fake_notification_service.h"

namespace korvane::workspace {
namespace {
using namespace std::chrono_literals;

TEST(DesktopNotifications, GoToTheServiceEscapedWithTheirClickAndReplaceByTag) {
  testing::NotificationBus bus;
  ASSERT_TRUE(bus.ok());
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

}  // namespace
}  // namespace korvane::workspace

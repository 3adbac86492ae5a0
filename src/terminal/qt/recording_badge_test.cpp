// The recording badge of the terminal tabs, over a real local shell.
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/recording_badge.h"
#include "terminal/qt/terminal_panel.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <QTest>
#include <fstream>

#include "base/read_rest.h"
#include "i18n/i18n.h"
#include "terminal/local_pty.h"
#include "terminal/qt/find_bar.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "terminal/qt/testing/recording_badge_watch.h"

namespace korvane::terminal {
namespace {

// Both tests start /bin/sh on this machine, the remote tab included, so no network is involved.
std::shared_ptr<TransportFactory> shell() {
  return std::make_shared<LocalShellFactory>(LocalShellLaunch{std::string("/bin/sh"), std::nullopt, std::nullopt});
}

// Panel needs only resize, show and view(), so one body serves both kinds of tab. An ASSERT that
// fails returns from this function alone, which is enough because each caller does nothing after
// the call.
template <class Panel>
void badge_follows_the_recording(Panel& panel, const char* badge_id) {
  panel.resize(700, 400);
  panel.show();
  auto& engine = panel.view().engine();
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.lifecycle().state == LifecycleState::Running; }, 10000));
  auto* badge = ui::find_element<RecordingBadge>(&panel, badge_id);
  ASSERT_NE(badge, nullptr);
  EXPECT_FALSE(badge->isVisible());

  testsupport::TempDir dir("korvane-badge");
  const auto path = dir.path() / "Korvane-20260101-120000.log";
  // The open descriptor is moved into the engine, and the path goes along as text, which the
  // tooltip check below expects to see again.
  base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  auto started = engine.start_recording(path.string(), std::move(fd));
  ASSERT_TRUE(started);
  ASSERT_TRUE(QTest::qWaitFor([&] { return badge->isVisible(); }, 5000));
  EXPECT_EQ(testing::text(*badge).toStdString(), "Recording");
  EXPECT_EQ(badge->toolTip().toStdString(), "Recording to " + path.string());
  const QRect area = panel.view().rect();
  EXPECT_TRUE(area.contains(badge->geometry())) << "inside the view";
  EXPECT_GT(badge->geometry().center().x(), area.center().x()) << "on the right";
  // The dot blinks while the recording runs.
  const bool phase = testing::dot_shown(*badge);
  // Only a change from the sampled phase counts, so the test passes whether the dot was lit or
  // dark at the start.
  EXPECT_TRUE(QTest::qWaitFor([&] { return testing::dot_shown(*badge) != phase; }, 3000));
  // The find bar opens above it: the badge moves under the bar, on the same right edge.
  panel.view().open_find_bar();
  auto* find = panel.view().find_bar();
  ASSERT_NE(find, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return find->isVisible() && badge->y() > find->geometry().bottom(); }, 5000));
  EXPECT_EQ(badge->geometry().right(), find->geometry().right());
  EXPECT_FALSE(badge->geometry().intersects(find->geometry()));
  panel.view().close_find_bar();
  EXPECT_TRUE(QTest::qWaitFor([&] { return badge->y() < 20; }, 5000));

  // The two quotes split the word in the typed line, so its echo holds rec''orded. Only the
  // shell's output holds recorded, which proves that output reached the file.
  panel.view().send_text_to_terminal("echo rec''orded", true, false);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The file is opened anew for each poll, so each read starts at its beginning and sees
        // what was added since.
        std::ifstream in(path);
        return base::read_rest(in).find("recorded") != std::string::npos;
      },
      10000));
  engine.stop_recording();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !badge->isVisible(); }, 5000));
  // The outer optional says that a result came within five seconds. The empty value inside it is
  // the result expected of a recording ended by stop_recording.
  auto outcome = started->result.recv_until(std::chrono::steady_clock::now() + std::chrono::seconds(5));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, std::nullopt);
}

TEST(RecordingBadge, LocalTerminalTab) {
  i18n::set_locale("en");
  LocalTerminalPanel panel(3, shell(), std::nullopt, nullptr);
  badge_follows_the_recording(panel, "local-terminal-recording-3");
}

TEST(RecordingBadge, RemoteTerminalTab) {
  i18n::set_locale("en");
  TerminalPanel panel(4, RemoteHost{.id = 9, .name = "web", .address = "10.0.0.9"}, shell(), std::nullopt, nullptr);
  badge_follows_the_recording(panel, "terminal-recording-4");
}

}  // namespace
}  // namespace korvane::terminal

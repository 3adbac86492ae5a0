// The GPU panel offscreen: its waits under a clock of the test's own, one probe in flight
// at most, and what a reading shows, found by element id. What its controls send reaches
// the panel through the workspace (workspace_tool_panels_test); here the panel is called
// as the workspace calls it.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <string>
#include <vector>

#include "app/actions/action.h"
#include "gpu/gpu_panel.h"
#include "tool_panel/testing/fake_host.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "ui/element_id.h"
#include "tool_panel/testing/settle_readings.h"
#include "gpu/testing/gpu_panel_watch.h"

namespace korvane::gpu {
namespace {

using tool_panel::FakeHost;

using namespace std::chrono_literals;

// Two L4s and an NPU chip, a process on each GPU; written from the tools' formats.
constexpr std::string_view kReading =
    "@@uptime\n93784.2\n"
    "@@nvidia\n"
    "0, GPU-a, NVIDIA L4, 00000000:01:00.0, 550.54.15, P0, 30, 4096, 16384, 79.6, 120.4, 72, 40, 0\n"
    "1, GPU-b, NVIDIA L4, 00000000:02:00.0, 550.54.15, P8, 61, 2048, 8192, 45, 250.3, 72, 30, 1\n"
    "@@status 0\n"
    "@@nvidia-apps\nGPU-a, 4100, 1024, /usr/bin/python3\nGPU-b, 4200, 512, train\n@@status 0\n"
    "@@ps\n 4100 alice /usr/bin/python3 serve.py\n"
    "@@end\n";

class GpuPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    panel = new GpuPanel(&window, host.later());
    window.resize(420, 900);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void follow() { panel->follow({tool_panel::PanelTarget{port, app::TabRef{app::TabKind::RemoteTerminal, 1}}, true}); }
  void read(std::string_view output) {
    EXPECT_EQ(host.run(), (std::vector{0ms}));
    // The probe is out: nothing waits on a timer for its reply.
    EXPECT_TRUE(host.pending().empty());
    host.answer(output);
  }
  template <class T = QWidget>
  T* find(std::string_view id) {
    return ui::find_element<T>(panel, id);
  }
  QString text_of(std::string_view id) {
    auto* label = find<QLabel>(id);
    return label ? label->text() : QStringLiteral("<missing>");
  }

  QWidget window;
  FakeHost host;
  std::shared_ptr<tool_panel::TerminalPort> port = host.port();
  GpuPanel* panel = nullptr;
};

TEST_F(GpuPanelTest, ReadsEveryTwoSecondsStopsWhereItShouldAndNeverSendsTwice) {
  EXPECT_TRUE(host.pending().empty());  // nothing followed, nothing read
  follow();
  EXPECT_NE(find("gpu-loading"), nullptr);
  read(kReading);
  EXPECT_EQ(host.pending(), (std::vector{2000ms}));
  EXPECT_EQ(host.sent.size(), 1u);

  // A refresh while the probe is out: the old answer, when it comes, changes nothing.
  host.run();
  EXPECT_EQ(host.sent.size(), 2u);
  panel->refresh_now();
  EXPECT_TRUE(panel->refreshing());
  host.answer("@@uptime\n1\n@@end\n");  // would say "no tools"
  host.run();
  EXPECT_EQ(host.sent.size(), 3u);
  EXPECT_FALSE(panel->current_record()->status);
  host.answer(kReading);
  EXPECT_FALSE(panel->refreshing());

  // Each outcome and the wait after it.
  struct Case {
    std::string_view output;  // empty: the terminal has no live connection
    std::vector<std::chrono::milliseconds> next;
    std::string_view shown;
  };
  const Case cases[] = {
      {"", {2000ms}, "gpu-message"},
      {"@@nvidia\n0, GPU-a, L4, b, 1, P0, 1, 2, 3, 4, 5, 6, 7, 0\n@@status 137\n@@end\n", {}, "gpu-paused"},
      {"@@end\n", {}, "gpu-message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    panel->refresh_gpus();
    host.connected = !c.output.empty();
    host.run();
    if (host.connected) host.answer(c.output);
    EXPECT_EQ(host.pending(), c.next);
    EXPECT_NE(find(c.shown), nullptr);
  }
  // After an end or kill the reading comes back a moment later; hiding stops it.
  host.connected = true;
  panel->refresh_gpus(1000ms);
  EXPECT_EQ(host.pending(), (std::vector{1000ms}));
  EXPECT_EQ(find("gpu-paused"), nullptr);
  const auto before = host.sent.size();
  panel->follow({testing::target(*panel), false});
  host.run();
  EXPECT_EQ(host.sent.size(), before);
  EXPECT_TRUE(host.waits.empty());
}

TEST_F(GpuPanelTest, HeadOverviewAndCardsShowTheReadingAndFold) {
  follow();
  read(kReading);
  EXPECT_EQ(text_of("gpu-model"), "\u2068NVIDIA L4\u2069 \u00b7 Driver \u2068550.54.15\u2069");
  EXPECT_EQ(text_of("gpu-summary"), "2 devices \u00b7 up 1 day 02:03:04");
  EXPECT_EQ(text_of("gpu-utilization"), "46%");
  EXPECT_EQ(text_of("gpu-memory"), "25%");
  EXPECT_EQ(text_of("gpu-memory-amount"), "6.0 / 24 GB");
  EXPECT_EQ(text_of("gpu-temperature"), "80 \u00b0C");
  EXPECT_EQ(text_of("gpu-power"), "371 W");
  EXPECT_EQ(find("gpu-device-name:0"), nullptr);  // one model: named once in the head
  EXPECT_NE(find("gpu-device-health:1"), nullptr);
  EXPECT_EQ(find("gpu-device-health:0"), nullptr);

  // Both folded at first; unfolding all shows the details, folding one hides its own, and
  // all again unfolds every one.
  EXPECT_EQ(find("gpu-device-details:0"), nullptr);
  auto* fold = find<shared::Button>("gpu-devices-fold");
  ASSERT_TRUE(fold);
  EXPECT_EQ(fold->text().trimmed(), "Expand all");
  panel->toggle_all_devices();
  EXPECT_NE(find("gpu-device-details:0"), nullptr);
  EXPECT_EQ(text_of("gpu-detail:1:health"), "1 uncorrectable ECC error");
  EXPECT_EQ(text_of("gpu-detail:0:power"), "120 / 72 W");
  EXPECT_EQ(find<shared::Button>("gpu-devices-fold")->text().trimmed(), "Collapse all");
  const auto& devices = panel->current_record()->snapshot->devices;
  panel->toggle_device(devices.at(1).id);
  EXPECT_EQ(find("gpu-device-details:1"), nullptr);
  EXPECT_NE(find("gpu-device-details:0"), nullptr);
  EXPECT_EQ(find<shared::Button>("gpu-devices-fold")->text().trimmed(), "Expand all");
  panel->toggle_device(devices.at(0).id);
  EXPECT_EQ(find("gpu-device-details:0"), nullptr);
  panel->toggle_all_devices();
  EXPECT_NE(find("gpu-device-details:0"), nullptr);
  EXPECT_NE(find("gpu-device-details:1"), nullptr);
  EXPECT_TRUE(panel->fold().toggled_devices.empty());
}

TEST_F(GpuPanelTest, TheProcessMenuActsOnTheRowRightClicked) {
  follow();
  read(kReading);
  EXPECT_EQ(text_of("gpu-processes-count"), "2");
  EXPECT_EQ(text_of("gpu-process-title:4100"), "\u2068/usr/bin/python3 serve.py\u2069");
  EXPECT_EQ(find("gpu-process:4200")->accessibleName(),
            "\u2068train\u2069 \u00b7 \u2068GPU 1\u2069 \u00b7 PID 4200 \u00b7 \u2014 \u00b7 Memory 512 MB");
  QTest::mousePress(find("gpu-process:4200"), Qt::RightButton);
  EXPECT_EQ(testing::process_menu_target(*panel), 4200u);
  QTest::mousePress(find("gpu-processes"), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(testing::process_menu_target(*panel), std::nullopt);
  QTest::mousePress(find("gpu-process:4100"), Qt::RightButton);
  EXPECT_EQ(panel->process_for_pid(4100)->name, "python3");
  EXPECT_EQ(panel->process_for_pid(4100)->user, "alice");

  // The menu key on a focused row opens End and Kill for it.
  auto* row = find("gpu-process:4200");
  row->setFocus();
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1), row->mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(row, &key);
  EXPECT_EQ(testing::process_menu_target(*panel), 4200u);
  auto* menu = panel->findChild<QMenu*>("gpu-process-menu");
  ASSERT_TRUE(menu);
  std::vector<std::string> entries;
  for (auto* action : menu->actions()) entries.push_back(action->objectName().toStdString());
  EXPECT_EQ(entries, (std::vector<std::string>{"gpu-process-end", "gpu-process-kill"}));
  menu->close();
}

TEST_F(GpuPanelTest, MessagesStandAloneOrAboveTheKeptReading) {
  follow();
  host.connected = false;
  host.run();
  EXPECT_EQ(text_of("gpu-message"), i18n::localize("gpu.panel.not_connected"));
  host.connected = true;
  host.run();  // the 2 s wait
  host.answer(kReading);
  EXPECT_NE(find("gpu-overview"), nullptr);
  host.run();
  (void)host.replies.back().send(std::unexpected(std::string("exit status 1")));
  host.deliver();
  EXPECT_EQ(text_of("gpu-message"), "Couldn\u2019t load: exit status 1");
  EXPECT_NE(find("gpu-paused"), nullptr);
  EXPECT_NE(find("gpu-overview"), nullptr);  // the older reading stays under the message
  EXPECT_TRUE(host.waits.empty());
  ASSERT_NE(find("gpu-refresh"), nullptr);
  panel->refresh_now();
  EXPECT_EQ(find("gpu-paused"), nullptr);  // cleared before the new answer
  EXPECT_EQ(host.pending(), (std::vector{0ms}));
}

TEST_F(GpuPanelTest, ANewReadingMakesAnewOnlyThePartsThatChanged) {
  follow();
  read(kReading);
  QWidget* overview = find("gpu-overview");
  QWidget* devices = find("gpu-devices");
  QWidget* processes = find("gpu-processes");
  ASSERT_TRUE(overview && devices && processes);
  // The same devices; one process holds more memory.
  std::string next(kReading);
  const std::string was = "GPU-a, 4100, 1024,";
  next.replace(next.find(was), was.size(), "GPU-a, 4100, 2048,");
  host.run();  // the 2 s wait
  host.answer(next);
  host.run();
  EXPECT_EQ(find("gpu-overview"), overview);
  EXPECT_EQ(find("gpu-devices"), devices);
  EXPECT_NE(find("gpu-processes"), processes);
  EXPECT_EQ(
      find("gpu-process:4100")->accessibleName(),
      "\u2068/usr/bin/python3 serve.py\u2069 \u00b7 \u2068GPU 0\u2069 \u00b7 PID 4100 \u00b7 \u2068alice\u2069 \u00b7 Memory 2.0 GB");
}

}  // namespace
}  // namespace korvane::gpu

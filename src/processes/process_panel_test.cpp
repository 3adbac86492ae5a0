// The processes panel over a host of the test's own: what a refresh does to the cards
// under the pointer, and which process the list's menu then acts on.
#include "processes/process_panel.h"
#include "tool_panel/testing/fake_host.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <map>

#include "app/actions/action.h"
#include "i18n/i18n.h"
#include "processes/command_lines.h"
#include "processes/process_rows.h"
#include "shared/menu.h"

namespace korvane::processes {
namespace {

const app::TabRef kTab{app::TabKind::RemoteTerminal, 3};

std::string stat_line(std::uint32_t pid, const char* name, std::uint64_t rss) {
  return "0 " + std::to_string(pid) + " (" + name + ") S 1 1 1 0 -1 0 0 0 0 0 5 0 0 0 20 0 1 0 " + std::to_string(pid) +
         " 0 " + std::to_string(rss) + "\n";
}
constexpr const char* kHead = "@@uptime\n100 1\n@@memory\n1000\n@@users\n0 root\n@@processes\n";

// Two shells of the same name; which has more resident pages decides their order.
std::string two_shells(std::uint64_t pages_100, std::uint64_t pages_200) {
  return kHead + stat_line(100, "bash", pages_100) + stat_line(200, "bash", pages_200);
}

class ProcessPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    window.resize(400, 700);
    panel->setGeometry(0, 0, 400, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    panel->follow({tool_panel::PanelTarget{port, kTab}, true});
  }
  // The panel's next read, answered.
  void refresh(const std::string& output) {
    host.run();
    ASSERT_TRUE(host.answer(output));
  }
  QAbstractItemView* rows() { return panel->findChild<QAbstractItemView*>("processes-rows"); }
  std::vector<std::uint32_t> order() {
    std::vector<std::uint32_t> pids;
    for (int i = 0; i < rows()->model()->rowCount(); ++i)
      pids.push_back(rows()->model()->index(i, 0).data(Qt::UserRole + 1).toUInt());
    return pids;
  }
  QPoint card(int row) { return rows()->visualRect(rows()->model()->index(row, 0)).center(); }

  tool_panel::FakeHost host;
  std::shared_ptr<tool_panel::TerminalPort> port = host.port();
  QWidget window;
  ProcessPanel* panel = new ProcessPanel(&window, host.later());
};

// Without the pointer on the list a refresh sorts anew; with it there, or with the list's
// menu open, the cards stay where they are. (That the menu acts on the card it was opened
// on is clicked through the workspace, in workspace_tool_panels_test.)
TEST_F(ProcessPanelTest, ARefreshMovesNoCardUnderThePointer) {
  refresh(two_shells(50, 50));
  ASSERT_EQ(order(), (std::vector<std::uint32_t>{100, 200}));
  refresh(two_shells(50, 60));
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{200, 100}));

  QTest::mouseMove(rows()->viewport(), card(0));
  ASSERT_TRUE(rows()->viewport()->underMouse());
  refresh(two_shells(70, 60));
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{200, 100}));

  QContextMenuEvent press(QContextMenuEvent::Mouse, card(0), rows()->viewport()->mapToGlobal(card(0)));
  QApplication::sendEvent(rows()->viewport(), &press);
  auto* menu = panel->findChild<shared::Menu*>("processes-menu");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
  QTest::mouseMove(&window, QPoint(-50, -50));
  refresh(two_shells(90, 60));
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{200, 100}));
  menu->close();

  QTest::mouseMove(&window, QPoint(-50, -50));
  ASSERT_FALSE(rows()->viewport()->underMouse());
  refresh(two_shells(90, 60));
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{100, 200}));
}

// Cards of one name show what follows the program in their command lines, read in one
// command for those cards alone; a name of its own shows nothing more.
TEST_F(ProcessPanelTest, CardsOfOneNameShowTheirArguments) {
  refresh(kHead + stat_line(100, "bash", 50) + stat_line(200, "bash", 60) + stat_line(300, "sshd", 70));
  ASSERT_EQ(host.sent.size(), 2u);
  EXPECT_EQ(host.sent.back(), command_lines_command({100, 200}));
  using namespace std::string_literals;
  ASSERT_TRUE(host.answer("6 100/cmdline\n24 200/cmdline\n30 total\n@@cmdline\n-bash\0bash\0/opt/run.sh\0--fast\0"s));
  std::map<std::uint32_t, QString> lines;
  for (int i = 0; i < rows()->model()->rowCount(); ++i) {
    const QModelIndex index = rows()->model()->index(i, 0);
    lines[index.data(Qt::UserRole + 1).toUInt()] = index.data(CommandLineRole).toString();
  }
  EXPECT_EQ(lines, (std::map<std::uint32_t, QString>{{100, "-bash"}, {200, "/opt/run.sh --fast"}, {300, ""}}));
  // Known ones are not asked again.
  refresh(kHead + stat_line(100, "bash", 50) + stat_line(200, "bash", 60) + stat_line(300, "sshd", 70));
  EXPECT_EQ(host.sent.size(), 3u);
}

}  // namespace
}  // namespace korvane::processes

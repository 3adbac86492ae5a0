// The history panel offscreen: when it reads (once per change, again every 2 s only
// while the terminal gives no answer) and what a reading shows, found by element id. What
// its rows, menus and Refresh send reaches the terminal through the workspace
// (workspace_tool_panels_test).
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QAction>
#include <QApplication>

#include "app/actions/action.h"
#include "history/history_panel.h"
#include "tool_panel/testing/fake_host.h"
#include "history/history_rows.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "tool_panel/testing/settle_readings.h"
#include "history/testing/history_panel_watch.h"

namespace korvane::history {
namespace {

using tool_panel::FakeHost;

using namespace std::chrono_literals;

// Four zsh entries, oldest first; the last one continues over a backslash and a line break, so it
// is one command of two lines. Two files are found, which is what brings up the file picker.
constexpr std::string_view kReading =
    "@@found\nbash /home/u/.bash_history\nzsh /home/u/.zsh_history\n@@shell\nzsh\n@@home\n/home/u\n"
    "@@file\n/home/u/.zsh_history\n@@size\n99\n@@history\n"
    ": 100:0;git pull\n: 200:0;git push origin main\n: 300:0;ls -la\n: 400:0;cd /tmp\\\nls\n";

// Puts a panel in a shown window with a fake host that supplies both its clock and its terminal
// port, so waits and answers happen only when a test asks for them.
class HistoryPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare English texts.
    i18n::set_locale("en");
    window.resize(360, 700);
    panel = new HistoryPanel(&window, host.later());
    panel->resize(360, 700);
    // isVisible() is true only while the parents are shown too, so the visibility checks need the
    // window on show.
    window.show();
  }
  // Searches from the window by element id, which also reaches the menus, as they are children of
  // the panel.
  template <class T>
  T* find(std::string_view id) {
    return window.findChild<T*>(QString::fromUtf8(id.data(), qsizetype(id.size())));
  }
  // Gives the commands as they would run, in list order and after the search, not the texts drawn
  // for them.
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    auto* rows = find<shared::ListView>("history-entries");
    for (int i = 0; i < rows->model()->rowCount(); ++i)
      out.push_back(rows->model()->index(i, 0).data(CommandRole).toString().toStdString());
    return out;
  }

  QWidget window;
  FakeHost host;
  HistoryPanel* panel = nullptr;
  // Members are initialised in the order they are declared: the port needs the host above it, and
  // the target below needs the port.
  std::shared_ptr<tool_panel::TerminalPort> port = host.port();
  tool_panel::PanelTarget target{port, {app::TabKind::RemoteTerminal, 7}};
};

TEST_F(HistoryPanelTest, ReadsOncePerChangeAndRetriesOnlyWithoutAnAnswer) {
  EXPECT_TRUE(find<QWidget>("history-loading")->isVisible());
  panel->follow({target, true, std::nullopt});
  // The same values again, so the count of sent commands stays at one.
  panel->follow({target, true, std::nullopt});
  ASSERT_EQ(host.sent.size(), 1u);
  EXPECT_TRUE(testing::loading(*panel));
  // Hidden: the read is dropped, and its late answer files nothing.
  panel->follow({target, false, std::nullopt});
  EXPECT_FALSE(testing::loading(*panel));
  host.answer(kReading);
  EXPECT_EQ(panel->current_record(), nullptr);

  // Offline, the read ends without an answer: the problem is filed and a wait of 2 s is set.
  host.connected = false;
  panel->follow({target, true, "~/.zsh_history"});
  ASSERT_TRUE(panel->current_record());
  EXPECT_EQ(panel->current_record()->problem, HistoryProblem(history_problem::NotConnected{}));
  EXPECT_TRUE(find<QLabel>("history-message")->isVisible());
  // The first run happens while still offline, so the retry fails and sets the next wait. The
  // second comes after reconnecting and gets its command out, making two sent in all.
  EXPECT_EQ(host.run(), (std::vector{kHistoryRetryDelay}));
  host.connected = true;
  EXPECT_EQ(host.run(), (std::vector{kHistoryRetryDelay}));
  ASSERT_EQ(host.sent.size(), 2u);
  // The leading ~ has become $HOME, which the host's shell expands inside the double quotes, where
  // a ~ would stay as it is.
  EXPECT_NE(host.sent.back().find("w=\"$HOME/.zsh_history\";"), std::string::npos);
  host.answer(kReading);
  EXPECT_TRUE(host.waits.empty());  // answered: no more reads
  EXPECT_FALSE(testing::loading(*panel));
  EXPECT_FALSE(find<QWidget>("history-loading")->isVisible());
}

// A command that turns its own text around shows what it holds.
TEST_F(HistoryPanelTest, ACommandShowsWhatItRuns) {
  panel->follow({target, true, std::nullopt});
  host.answer(
      "@@found\nbash /home/u/.bash_history\n@@shell\nbash\n@@home\n/home/u\n@@file\n/home/u/.bash_history\n"
      "@@size\n40\n@@history\nrm -rf ~ #\u202Etxt.exe\n");
  auto* rows = find<shared::ListView>("history-entries");
  ASSERT_EQ(rows->model()->rowCount(), 1);
  const QModelIndex row = rows->model()->index(0, 0);
  // The override character U+202E is written out as visible text, and the isolates U+2068 and
  // U+2069 around the command keep its direction from affecting what stands beside it.
  EXPECT_EQ(row.data(Qt::DisplayRole).toString(), QString::fromUtf8("\u2068rm -rf ~ #\\u202etxt.exe\u2069"));
  EXPECT_FALSE(row.data(Qt::AccessibleTextRole).toString().contains(QChar(0x202E)));
  EXPECT_EQ(row.data(CommandRole).toString(), QString::fromUtf8("rm -rf ~ #\u202Etxt.exe")) << "kept as it runs";
}

TEST_F(HistoryPanelTest, TheListIsSearchedAndItsMenusOfferTheRowAndTheFiles) {
  panel->follow({target, true, std::nullopt});
  host.answer(kReading);
  // Newest first, from stamp 400 down to 100, with the continued entry joined by a plain line
  // break.
  EXPECT_EQ(listed(), (std::vector<std::string>{"cd /tmp\nls", "ls -la", "git push origin main", "git pull"}));
  // Ends at the dot because the picker beside it names the file.
  EXPECT_EQ(find<QLabel>("history-summary")->text(), "4 commands \u00B7");
  EXPECT_EQ(find<shared::Button>("history-file")->text(), "\u2068~/.zsh_history\u2069");
  EXPECT_TRUE(find<QLabel>("history-note")->text().contains("zsh"));
  // Case and extra spaces do not matter, but both words must occur: "git pull" has the first and
  // not the second.
  find<shared::TextInput>("history-search")->setText("GIT  push");
  EXPECT_EQ(listed(), (std::vector<std::string>{"git push origin main"}));
  // The count is of the whole history, not of the matches.
  EXPECT_EQ(find<QLabel>("history-summary")->text(), "4 commands \u00B7");
  find<shared::TextInput>("history-search")->setText("nothing like it");
  EXPECT_EQ(find<QLabel>("history-empty")->text(), "No matching commands");
  // Clearing the search brings all rows back, so row 0 below is the newest command again.
  find<shared::TextInput>("history-search")->setText("");

  // The menu of the row under the pointer.
  auto* rows = find<shared::ListView>("history-entries");
  const QRect first = rows->visualRect(rows->model()->index(0, 0));
  QContextMenuEvent menu_event(QContextMenuEvent::Mouse, first.center(), rows->viewport()->mapToGlobal(first.center()));
  // Sent straight to the viewport and handled before the call returns, so the menu can be looked
  // up on the next line.
  QApplication::sendEvent(rows->viewport(), &menu_event);
  auto* menu = window.findChild<QMenu*>("history-row-menu");
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->findChild<QAction*>("history-menu-copy"));
  menu->close();

  // Each shell's file found, the one read checked.
  find<shared::Button>("history-file")->click();
  auto* files = window.findChild<QMenu*>("history-file-menu");
  ASSERT_TRUE(files);
  const auto actions = files->actions();
  ASSERT_EQ(actions.size(), 2);
  // The files keep the order in which the probe found them, bash then zsh, and the reading came
  // from the zsh one.
  EXPECT_FALSE(actions[0]->isChecked());
  EXPECT_TRUE(actions[1]->isChecked());
  files->close();
}

}  // namespace
}  // namespace korvane::history

/*
 * Checks what NetstatPanel shows for given replies, without a live host. Raw replies are filed
 * through testing::file_result(), and the results are read back from the child widgets, found by
 * id, and from the list model's rows. The fixture keeps the panel inactive, so it starts no
 * listing of its own; one test makes it active to see how an unconnected terminal is answered.
 * Filters are set through the search field and the selects, so the signal wiring is tested along
 * with the matching.
 */
#include "netstat/netstat_panel.h"
#include "netstat/testing/file_panel_result.h"
#include "tool_panel/testing/fake_host.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "i18n/i18n.h"
#include "netstat/socket_rows.h"
#include "shared/reading_row.h"
#include "shared/select.h"

namespace korvane::netstat {
namespace {

const app::TabRef kTab{app::TabKind::RemoteTerminal, 7};

// Four sockets that differ in what is known of them: a listener with one process, an established
// one held by four processes, a UDP one without a process, and a closing one with neither process
// nor user. The login is uid 1000, not root, which brings up the note on own processes. The
// unconnected UDP socket counts as listening, hence 2 listening ports in the summary.
constexpr const char* kListing =
    "@@uid\n1000\n@@users\n0 root\n1000 alice\n@@ss\n"
    "tcp LISTEN 0 128 0.0.0.0:22 0.0.0.0:* users:((\"sshd\",pid=812,fd=3)) ino:1 sk:1\n"
    "tcp ESTAB 0 0 10.0.0.5:22 10.0.0.9:5 users:((\"sshd\",pid=900,fd=4),(\"sshd\",pid=901,fd=4),"
    "(\"sshd\",pid=902,fd=4),(\"sshd\",pid=903,fd=4)) ino:2 uid:1000\n"
    "udp UNCONN 0 0 127.0.0.53%lo:53 0.0.0.0:*\n"
    "tcp LAST-ACK 0 0 10.0.0.5:40000 10.0.0.9:80\n";

// With cut set, the reply stands for one the transport ended early.
terminal::ExecReplyOutcome output(std::string text, bool cut = false) {
  return terminal::ExecOutput{std::move(text), cut};
}

class NetstatPanelTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, but the panel has no target yet, so the
  // connection has not been used.
  NetstatPanelTest() { host.connected = false; }
  void SetUp() override {
    i18n::set_locale("en");
    // Inactive: the panel shows what is filed and starts no listing of its own.
    panel.follow({PanelTarget{port, kTab}, false});
    panel.resize(360, 700);
    panel.show();
  }
  // The locale outlives the fixture, so a test that switches it would otherwise pass it on to the
  // next.
  void TearDown() override { i18n::set_locale("en"); }

  template <class T = QWidget>
  T* child(const char* id) {
    // EXPECT and not ASSERT, which can't be used in a function that returns a value: a wrong id is
    // logged by name and null is still returned.
    auto* found = panel.findChild<T*>(id);
    EXPECT_TRUE(found) << id;
    return found;
  }
  // Asks whether the widget would show if the panel did, so a hidden parent such as the listing's
  // container counts, but the state of the real window does not.
  bool shown(const char* id) { return child(id)->isVisibleTo(&panel); }
  QAbstractItemView* rows() { return child<QAbstractItemView>("netstat-sockets"); }
  QStringList ids() {
    QStringList out;
    for (int i = 0; i < rows()->model()->rowCount(); ++i)
      out << rows()->model()->index(i, 0).data(ElementIdRole).toString();
    return out;
  }
  // QComboBox sends activated only for a user's choice, so setCurrentIndex() alone would move the
  // select and leave the filter as it was.
  void choose(const char* id, int index) {
    auto* select = child<shared::Select>(id);
    select->setCurrentIndex(index);
    Q_EMIT select->activated(index);
  }

  // The order matters: the port comes from the host, and the panel, declared last, is destroyed
  // first while both still exist.
  tool_panel::FakeHost host;
  std::shared_ptr<tool_panel::TerminalPort> port = host.port();
  NetstatPanel panel;
};

// A narrow panel (a large font, a long translation) used to cut the summary's end, and
// with it the counts a translation puts last.
TEST_F(NetstatPanelTest, ANarrowPanelWrapsTheSummaryRatherThanCutIt) {
  testing::file_result(panel, kTab, output(kListing));
  auto* summary = child<QLabel>("netstat-summary");
  panel.resize(200, 700);
  // The resize takes effect in the child layouts through posted events, so the label's size is
  // read only after they have run.
  QApplication::processEvents();
  // Makes sure the text really is too wide for one line; otherwise the height check below would
  // prove nothing about wrapping.
  ASSERT_GT(summary->fontMetrics().horizontalAdvance(summary->text()), summary->width());
  EXPECT_GE(summary->height(), 2 * summary->fontMetrics().height());
}

TEST_F(NetstatPanelTest, LoadingThenMessagesThenTheList) {
  EXPECT_TRUE(shown("netstat-loading"));
  EXPECT_FALSE(shown("netstat-summary"));

  // With no earlier listing a failure shows its message alone; the same kind of failure further
  // down, after a listing, leaves the list in place.
  testing::file_result(panel, kTab, terminal::exec_outcome::Error{"connection reset"});
  EXPECT_FALSE(shown("netstat-loading"));
  EXPECT_EQ(child<QLabel>("netstat-message")->text(), "Couldn’t load: connection reset");
  EXPECT_FALSE(shown("netstat-summary"));

  testing::file_result(panel, kTab, output(kListing));
  EXPECT_FALSE(shown("netstat-message"));
  EXPECT_EQ(child<QLabel>("netstat-summary")->text(), "4 sockets · 2 listening ports · 1 established");
  EXPECT_TRUE(shown("netstat-processes"));
  EXPECT_EQ(child<QLabel>("netstat-processes")->text(),
            "You’re not logged in as root, so only your own processes show.");
  EXPECT_FALSE(shown("netstat-truncated"));
  EXPECT_FALSE(shown("netstat-matches"));
  // Not the order of the reply: listening sockets come first, so the UDP line, third in the reply,
  // moves ahead of the established one.
  EXPECT_EQ(ids(), (QStringList{
                       "netstat-socket:tcp 0.0.0.0:22 0.0.0.0:*", "netstat-socket:udp 127.0.0.53%lo:53 0.0.0.0:*",
                       "netstat-socket:tcp 10.0.0.5:22 10.0.0.9:5", "netstat-socket:tcp 10.0.0.5:40000 10.0.0.9:80"}));
  // The host's texts each set apart (U+2068 ... U+2069) from the words around them.
  EXPECT_EQ(
      rows()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
      "TCP Listening · Local \u20680.0.0.0:22\u2069 · Remote \u20680.0.0.0:*\u2069 · \u2068sshd\u2069 (PID 812) · "
      "\u2068root\u2069");
  // Four processes hold this socket, so the card gives the first PID and the number in all. The
  // user comes from uid:1000, looked up in the reply's users section.
  EXPECT_EQ(rows()->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(),
            "TCP Established · Local \u206810.0.0.5:22\u2069 · Remote \u206810.0.0.9:5\u2069 · \u2068sshd\u2069 (PID "
            "900 and others, 4 in all) · \u2068alice\u2069");
  // A state without a label of its own shows by its name, and the missing process and user each
  // leave a dash.
  EXPECT_EQ(rows()->model()->index(3, 0).data(Qt::AccessibleTextRole).toString(),
            "TCP LAST_ACK · Local \u206810.0.0.5:40000\u2069 · Remote \u206810.0.0.9:80\u2069 · — · —");

  // A failure keeps the list under its message; not connected shows the message alone.
  testing::file_result(panel, kTab, terminal::exec_outcome::Error{"timed out"});
  EXPECT_TRUE(shown("netstat-message"));
  EXPECT_TRUE(shown("netstat-summary"));
  EXPECT_EQ(rows()->model()->rowCount(), 4);
  testing::file_result(panel, kTab, terminal::exec_outcome::NoAnswer{});
  EXPECT_EQ(child<QLabel>("netstat-message")->text(),
            "The terminal isn’t connected. Once it is, the host’s sockets show here.");
  EXPECT_FALSE(shown("netstat-summary"));
  testing::file_result(panel, kTab, output("@@unsupported\nFreeBSD\n"));
  EXPECT_EQ(child<QLabel>("netstat-message")->text(),
            "Sockets on FreeBSD can’t be listed yet. Only Linux hosts are supported.");
}

TEST_F(NetstatPanelTest, NotesOnACutListAndOnProcesses) {
  // A reply without ss output. The counts section gives the totals, 3500 + 1 = 3501, although only
  // one socket line follows the header; being over the limit of 3000, that total brings up the
  // note on a cut list.
  std::string listing = "@@uid\n0\n@@tcp\n0100007F:0016 00000000:0000 0A 0 1\n@@counts\n3500 tcp 01\n1 tcp 0A\n";
  testing::file_result(panel, kTab, output(listing));
  EXPECT_TRUE(shown("netstat-truncated"));
  EXPECT_EQ(child<QLabel>("netstat-truncated")->text(),
            "There are too many sockets, so only the first 3000 are listed.");
  EXPECT_EQ(child<QLabel>("netstat-summary")->text(), "3501 sockets · 1 listening port · 3500 established");
  EXPECT_EQ(child<QLabel>("netstat-processes")->text(),
            "This host has no ss command, so the processes behind the sockets don’t show.");
  // Root with ss: no note; a reply cut by the transport is short even without counts.
  testing::file_result(panel, kTab, output("@@uid\n0\n@@ss\ntcp LISTEN 0 1 0.0.0.0:22 0.0.0.0:*\n", true));
  EXPECT_FALSE(shown("netstat-processes"));
  EXPECT_TRUE(shown("netstat-truncated"));
}

// A process named to turn the text around shows its name escaped, and the pid after it
// stays where it was written.
TEST_F(NetstatPanelTest, AProcessNameCannotTurnTheCardAround) {
  testing::file_result(panel, kTab,
                       output("@@uid\n0\n@@ss\ntcp LISTEN 0 1 0.0.0.0:80 0.0.0.0:* "
                              "users:((\"evil\u202Egnp.exe\",pid=101,fd=3)) ino:1\n"));
  ASSERT_EQ(rows()->model()->rowCount(), 1);
  const QString label = rows()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString();
  // The doubled backslash means the label holds the escape as readable text; the next check makes
  // sure the raw character is gone as well.
  EXPECT_TRUE(label.contains("\u2068evil\\u202egnp.exe\u2069 (PID 101)")) << label.toStdString();
  EXPECT_FALSE(label.contains(QChar(0x202E)));
  // The search still finds the name as the host wrote it.
  child<QLineEdit>("netstat-search")->setText("evil\u202E");
  EXPECT_EQ(rows()->model()->rowCount(), 1);
}

TEST_F(NetstatPanelTest, FiltersNarrowTheList) {
  testing::file_result(panel, kTab, output(kListing));
  auto* search = child<QLineEdit>("netstat-search");
  EXPECT_EQ(search->placeholderText(), "Address, port, state, PID or process");
  // Case and outer spaces don't count. Two sockets match, as the one held by four sshd processes
  // is still one row.
  search->setText("  SSHD ");
  EXPECT_EQ(rows()->model()->rowCount(), 2);
  EXPECT_TRUE(shown("netstat-matches"));
  EXPECT_EQ(child<QLabel>("netstat-matches")->text(), "2 matches");
  // Finds the TCP listener and the unconnected UDP socket, both of which carry this label.
  search->setText("listening");  // through the label
  EXPECT_EQ(rows()->model()->rowCount(), 2);
  search->setText("");
  EXPECT_FALSE(shown("netstat-matches"));

  choose("netstat-protocol", 2);  // UDP
  EXPECT_EQ(ids(), QStringList{"netstat-socket:udp 127.0.0.53%lo:53 0.0.0.0:*"});
  EXPECT_EQ(child<QLabel>("netstat-matches")->text(), "1 match");
  // The filters add up: UDP is still chosen and its one socket is not established, so nothing is
  // left and the list gives way to the empty text.
  choose("netstat-state", 2);  // Established
  EXPECT_EQ(rows()->model()->rowCount(), 0);
  EXPECT_FALSE(child<QWidget>("netstat-sockets")->isVisibleTo(&panel));
  EXPECT_EQ(child<QLabel>("netstat-empty")->text(), "No matching sockets");
  choose("netstat-protocol", 0);
  choose("netstat-state", 5);  // Other
  EXPECT_EQ(ids(), QStringList{"netstat-socket:tcp 10.0.0.5:40000 10.0.0.9:80"});
  EXPECT_EQ(testing::filter(panel).state, StateFilter::Other);

  // The filter stays for a new listing; an empty one says so.
  choose("netstat-state", 0);
  testing::file_result(panel, kTab, output("@@uid\n0\n@@ss\n"));
  // No filter is set any more, so the text speaks of no sockets at all; with one set it would be
  // "No matching sockets" again.
  EXPECT_EQ(child<QLabel>("netstat-empty")->text(), "No sockets");
  EXPECT_EQ(child<QLabel>("netstat-summary")->text(), "0 sockets · 0 listening ports · 0 established");
}

TEST_F(NetstatPanelTest, TheSelectsFollowTheKeyboard) {
  testing::file_result(panel, kTab, output(kListing));
  auto* state = child<shared::Select>("netstat-state");
  state->setFocus();
  // One step down from index 0 lands on the listening state. choose() is not needed, as a key
  // press is the user's own choice and the select sends activated by itself.
  QTest::keyClick(state, Qt::Key_Down);
  EXPECT_EQ(testing::filter(panel).state, StateFilter::Listen);
  EXPECT_EQ(rows()->model()->rowCount(), 2);
  // A choice set from outside is not the user's: the filter stays.
  state->setCurrentIndex(3);
  EXPECT_EQ(testing::filter(panel).state, StateFilter::Listen);
}

TEST_F(NetstatPanelTest, EachTerminalKeepsItsListing) {
  testing::file_result(panel, kTab, output(kListing));
  // The same port with another tab id, so the test shows that listings are kept by terminal and
  // not by connection.
  const app::TabRef other{app::TabKind::RemoteTerminal, 8};
  panel.follow({PanelTarget{port, other}, false});
  EXPECT_TRUE(shown("netstat-loading"));
  panel.follow({PanelTarget{port, kTab}, false});
  EXPECT_EQ(rows()->model()->rowCount(), 4);
  panel.forget(kTab);
  // Clears the target in between. Following kTab again straight away would be no change, the panel
  // would return early, and the forgotten listing would stay drawn.
  panel.follow({});
  panel.follow({PanelTarget{port, kTab}, false});
  EXPECT_TRUE(shown("netstat-loading"));
}

TEST_F(NetstatPanelTest, AnActivePanelWithoutAConnectionSaysSoAndTriesAgain) {
  panel.follow({PanelTarget{port, kTab}, true});
  // The view is gone: no command goes out, and the message shows at once.
  EXPECT_EQ(child<QLabel>("netstat-message")->text(),
            "The terminal isn’t connected. Once it is, the host’s sockets show here.");
  // The outcome was filed inside follow() itself, so the busy flag is already down here.
  EXPECT_FALSE(testing::refreshing(panel));
  panel.follow({PanelTarget{port, kTab}, false});
  EXPECT_FALSE(testing::refreshing(panel));
}

TEST_F(NetstatPanelTest, JapaneseTexts) {
  i18n::set_locale("ja");
  // Sends the panel through retranslate(), which renews the texts the constructor set once, such
  // as the placeholder and the select options. The checks ask only that the English is gone, so a
  // reworded translation does not break them.
  QEvent change(QEvent::LanguageChange);
  QApplication::sendEvent(&panel, &change);
  testing::file_result(panel, kTab, output("@@uid\n0\n@@ss\ntcp LISTEN 0 1 0.0.0.0:22 0.0.0.0:*\n"));
  const QString summary = child<QLabel>("netstat-summary")->text();
  EXPECT_FALSE(summary.contains("socket")) << summary.toStdString();
  EXPECT_NE(child<QLineEdit>("netstat-search")->placeholderText(), "Address, port, state, PID or process");
  EXPECT_NE(child<shared::Select>("netstat-protocol")->itemText(0), "All protocols");
}

}  // namespace
}  // namespace korvane::netstat

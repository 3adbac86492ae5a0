/*
 * Tests the OSC reports at two levels. The table tests split and interpret single sequences
 * directly, with no engine. The last test sends raw terminal output through an engine with a
 * scripted transport and checks the resulting UI events, including how several folder reports in
 * one chunk are merged.
 */
#include "terminal/shell_osc.h"

#include <gtest/gtest.h>

#include "terminal/engine.h"
#include "terminal/testing/test_transport.h"
#include "terminal/testing/session_threads.h"

namespace korvane::terminal {
namespace {

using namespace std::chrono_literals;

struct Reports {
  std::vector<ShellNotification> notes;
  std::optional<DirectoryReport> dir;
};

// Runs the sequences in order into the same Reports, so a later one can replace or preserve what
// an earlier one left.
Reports scan(std::initializer_list<std::string_view> sequences) {
  Reports r;
  for (auto data : sequences) handle_shell_osc(osc_parameters(data), r.notes, r.dir);
  return r;
}

TEST(ShellOsc, FolderReports) {
  // A row with nullopt means the sequence must leave the slot empty. In the c2 9b row the literal
  // is split before "b", because a C++ hex escape would otherwise take that letter as another
  // digit.
  struct Case {
    const char* data;
    std::optional<DirectoryReport> report;
  } cases[] = {
      {"7;file://LocalHost/home/me/my%20dir", DirectoryReport{"/home/me/my dir", std::nullopt}},
      {"7;FILE://web-1/srv/a;b;c", DirectoryReport{"/srv/a;b;c", "web-1"}},
      {"7;file:///tmp", DirectoryReport{"/tmp", std::nullopt}},
      {"7;file://web-1", std::nullopt},  // no path after the host
      {"7;http://web-1/tmp", std::nullopt},
      {"7;file://h/a%0Ab", std::nullopt},  // a control character once decoded
      {"7;file://h/a%FFb", std::nullopt},  // not UTF-8 once decoded
      {"7;file://h/\xff", std::nullopt},
      {"7;file://h/100%", DirectoryReport{"/100%", "h"}},
      {"1337;CurrentDir=/var/log", DirectoryReport{"/var/log", std::nullopt}},
      {"1337;currentdir=/var/log", std::nullopt},
      {"1337;CurrentDir=var/log", std::nullopt},
      // The same rule as for file URLs: not UTF-8, or a control character, is refused.
      {"1337;CurrentDir=/srv/\xff", std::nullopt},
      {"1337;CurrentDir=/srv/\xc3", std::nullopt},
      {"1337;CurrentDir=/srv/\xed\xa0\x80", std::nullopt},
      {"1337;CurrentDir=/a\x1b]b", std::nullopt},
      {"1337;CurrentDir=/a\xc2\x9b"
       "b",
       std::nullopt},
      {"1337;CurrentDir=/caf\xc3\xa9;x", DirectoryReport{"/caf\xc3\xa9;x", std::nullopt}},
      {"7", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(scan({c.data}).dir, c.report) << c.data;
  // The second folder replaces the first; the third holds a control character and must leave the
  // second in place.
  EXPECT_EQ(scan({"7;file:///first", "7;file:///second", "7;file://h/bad\x01"}).dir,
            (DirectoryReport{"/second", std::nullopt}));
}

TEST(ShellOsc, Notifications) {
  // In the row "9; x; y" the inner semicolon and the leading blank survive, so the body is
  // rejoined without trimming.
  struct Case {
    const char* data;
    std::optional<ShellNotification> note;
  } cases[] = {
      {"9;4;1;50", std::nullopt},  // a progress report
      {"9;Build done", ShellNotification{"Build done", std::nullopt}},
      {"9; x; y", ShellNotification{" x; y", std::nullopt}},
      {"9;   ", std::nullopt},
      {"9", std::nullopt},
      {"777;notify;Make;done; 3 warnings", ShellNotification{"done; 3 warnings", "Make"}},
      {"777;notify;Make", std::nullopt},
      {"777;notify", std::nullopt},
      {"777;other;Make;done", std::nullopt},
      {"8;;http://x", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = scan({c.data});
    if (c.note) {
      // Ends the test on a wrong count, before notes[0] could read an empty vector.
      ASSERT_EQ(r.notes.size(), 1u) << c.data;
      EXPECT_EQ(r.notes[0], *c.note) << c.data;
    } else {
      EXPECT_TRUE(r.notes.empty()) << c.data;
    }
  }
}

TEST(ShellOsc, TheOutputPathReportsTheLastFolderOfAChunkAndEveryNotification) {
  auto factory = std::make_shared<testing::ScriptedFactory>();
  TerminalEngine engine(factory);
  std::vector<TerminalUiEvent> events;
  engine.on_ui_event = [&](const TerminalUiEvent& e) { events.push_back(e); };
  // The script addresses run 0 through feed(0), so the test first waits until the factory has
  // counted a run.
  ASSERT_TRUE(testing::pump_until(engine, [&] { return factory->runs() > 0; }));
  factory->feed(0).send(event::Connected{});
  // One chunk carries two folders and two notifications, and uses both endings of an OSC sequence:
  // BEL, and escape with a backslash.
  factory->feed(0).send(
      event::Output{"\x1b]7;file:///a\x07\x1b]9;one\x1b\\\x1b]7;file://box/b\x07"
                    "\x1b]777;notify;T;two\x07"});
  std::vector<std::string> seen;
  auto collect = [&] {
    // The pump may call this repeatedly while events accumulate, so the list is rebuilt each time.
    // Otherwise the same event would be counted twice and the wait could end early.
    seen.clear();
    for (auto& e : events) {
      if (auto* d = std::get_if<engine_event::DirectoryChanged>(&e))
        seen.push_back("dir " + d->location.path + "@" + d->location.host.value_or("-"));
      if (auto* n = std::get_if<engine_event::Notify>(&e))
        seen.push_back("note " + n->title.value_or("-") + ":" + n->body);
    }
    // Two notes and one folder make three; /a is not expected, as /b follows in the same chunk.
    return seen.size() >= 3;
  };
  ASSERT_TRUE(testing::pump_until(engine, collect));
  // The folder comes last although its sequence stood between the notes. The host "box" shows that
  // it belongs to the second report.
  EXPECT_EQ(seen, (std::vector<std::string>{"note -:one", "note T:two", "dir /b@box"}));
  EXPECT_EQ(engine.shell_location(), (ShellLocation{"/b", "box"}));
  engine.begin_closing();
  // Gives the session's threads up to five seconds to end after closing began, and fails if some
  // still run.
  EXPECT_TRUE(terminal::testing::wait_session_threads(engine, 5s));
}

}  // namespace
}  // namespace korvane::terminal

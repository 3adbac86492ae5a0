/*
 * Drives TerminalEngine from outside, with a scripted factory standing in for the real transport.
 * A test feeds events into a numbered run, pumps the engine until they have taken effect, and then
 * reads the grid, the lifecycle, the collected UI events or the input that reached the factory.
 * Pumping matters because session threads post their results and the engine applies them in
 * pump(); wait_until waits without pumping, which leaves posted events pending. Where something
 * must not happen, the test lets a fixed short time pass before it checks. GridListener needs no
 * engine and feeds a SharedTerminal directly.
 */
#include "terminal/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "i18n/lookup.h"
#include "terminal/testing/command_handle.h"
#include "terminal/testing/engine_size.h"
#include "terminal/testing/test_transport.h"
#include "terminal/translate.h"
#include "terminal/zmodem/wire.h"
#include "testsupport/wait.h"
#include "terminal/testing/session_threads.h"

namespace korvane::terminal {
namespace {

using namespace std::chrono_literals;
using testing::all_text;
using testing::pump_until;
using testing::ScriptedFactory;

class EngineTest : public ::testing::Test {
 protected:
  // The tests compare notices and refusals word for word, so the locale is pinned to English.
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
  // Closing comes before the wait because the threads waited for belong to a session that has to
  // be told to end. A thread that hangs fails the test after 5 seconds.
  void TearDown() override {
    if (engine) {
      engine->begin_closing();
      EXPECT_TRUE(terminal::testing::wait_session_threads(*engine, 5s));
    }
  }

  // A running session: Connected applied.
  void start(EngineOptions options = {}) {
    engine = std::make_unique<TerminalEngine>(factory, std::move(options));
    // Set before the first pump, so that events also holds what the start of the run reports; the
    // first test counts exactly one event.
    engine->on_ui_event = [this](const TerminalUiEvent& e) { events.push_back(e); };
    engine->on_redraw = [this] { ++redraws; };
    // feed(0) needs a run to feed, so Connected is held back until the factory has started one.
    ASSERT_TRUE(pump_until(*engine, [&] { return factory->runs() > 0; }));
    factory->feed(0).send(event::Connected{});
    ASSERT_TRUE(pump_until(*engine, [&] { return engine->lifecycle().state == LifecycleState::Running; }));
  }
  // Runs are numbered in the order they start: 0 is the first session, 1 the one after a
  // reconnect.
  void output(std::string bytes, std::size_t run = 0) { factory->feed(run).send(event::Output{std::move(bytes)}); }
  // Pumps while it waits, so it doesn't suit a test that counts wakes between pumps; those poll
  // all_text with wait_until.
  bool shows(std::string_view text) {
    return pump_until(*engine, [&] { return all_text(*engine).find(text) != std::string::npos; });
  }

  // Shared with the engine, so a test can set fail_with or logins before the engine exists and
  // read the input and commands while it runs.
  std::shared_ptr<ScriptedFactory> factory = std::make_shared<ScriptedFactory>();
  std::unique_ptr<TerminalEngine> engine;
  std::vector<TerminalUiEvent> events;
  int redraws = 0;
};

TEST_F(EngineTest, StartsAt80x24AndFollowsTheSession) {
  start();
  EXPECT_EQ(testing::current_size(*engine), (TerminalSize{80, 24, 8, 16}));
  // Packs both dimensions into one number: 80 * 100 + 24 = 8024.
  EXPECT_EQ(engine->with_terminal([](vt::Terminal& t) { return t.columns() * 100 + t.screen_lines(); }), 8024);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<engine_event::Connected>(events[0]));
  EXPECT_TRUE(testing::connected(*engine->command_handle()));
  output("hello\r\n");
  EXPECT_TRUE(shows("hello"));
}

// The UI's loop is told once per batch, and an idle session tells it nothing.
TEST_F(EngineTest, TheWakeHookIsCalledOnceUntilThePumpRuns) {
  start();
  std::atomic<int> wakes{0};
  engine->set_wake_hook([&] { ++wakes; });
  // Watches the grid without pumping, so the first wake stays unanswered while all 20 chunks are
  // parsed.
  auto parsed = [&](std::string_view text) {
    return testsupport::wait_until([&] { return all_text(*engine).find(text) != std::string::npos; }, 5s);
  };
  for (int i = 0; i < 20; ++i) output("x");
  ASSERT_TRUE(parsed(std::string(20, 'x')));
  // The 50 ms pauses below are the silence in which a wake too many would show.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(wakes.load(), 1);
  engine->pump();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(wakes.load(), 1);
  // The pump above has answered the first wake, so this output may raise the second.
  output("y");
  ASSERT_TRUE(parsed("y"));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(wakes.load(), 2);
  engine->set_wake_hook(nullptr);
}

// A typed key asks for no frame of its own: the echo brings the one that shows it. A selection
// the key drops is redrawn at once.
TEST_F(EngineTest, TypingWakesTheUiOnlyForWhatItChanges) {
  start();
  std::atomic<int> wakes{0};
  engine->set_wake_hook([&] { ++wakes; });
  // A wake still unanswered from start() would swallow the next one, so it is settled before
  // counting begins.
  engine->pump();
  engine->write_input("a");
  ASSERT_TRUE(pump_until(*engine, [&] { return factory->input() == "a"; }));
  std::this_thread::sleep_for(50ms);  // silence, in which a wake would show
  EXPECT_EQ(wakes.load(), 0);
  output("a");
  ASSERT_TRUE(shows("a"));
  EXPECT_EQ(wakes.load(), 1);

  // Selecting changes the terminal as well. Its wake is pumped away and the counter reset, so that
  // the one counted below comes from write_input dropping the selection.
  engine->select_all();
  engine->pump();
  wakes = 0;
  engine->write_input("b");
  EXPECT_FALSE(engine->selected_text());
  EXPECT_EQ(wakes.load(), 1);
  engine->set_wake_hook(nullptr);
}

// A transport's reader applies a small chunk itself while the parser thread waits idle: the
// screen shows it when apply() returns, and the UI is woken for it once.
TEST_F(EngineTest, OutputTheReaderAppliesShowsAndWakesTheUiOnce) {
  start();
  std::atomic<int> wakes{0};
  engine->set_wake_hook([&] { ++wakes; });
  engine->pump();
  const int redrawn = redraws;
  // The parser thread may still hold the gate on its way back to its wait: apply() declines
  // then, and changes nothing.
  ASSERT_TRUE(testsupport::wait_until([&] { return factory->inline_output(0)->apply("echo\r\n"); }, 5s, 1ms));
  // Nothing has been pumped since apply() returned true, so the text got here through that call
  // alone.
  EXPECT_EQ(all_text(*engine), "echo");
  EXPECT_EQ(wakes.load(), 1);
  engine->pump();
  EXPECT_GT(redraws, redrawn);
  engine->set_wake_hook(nullptr);
}

// Output the run queued before the reader's chunk shows before it: while an event waits in the
// channel or the parser thread applies one, apply() declines and the chunk is queued behind.
TEST_F(EngineTest, OutputQueuedBeforeTheReadersChunkShowsFirst) {
  start();
  std::string expected;
  // Each round adds a queued line and a direct one, so expected grows as "q0|r0|q1|r1" and so on.
  // Whether apply() takes the chunk or declines it is a matter of timing, and the order has to be
  // the same both ways. The 80 lines outgrow the 24 rows, so the comparison takes in the history
  // too.
  for (int i = 0; i < 40; ++i) {
    const std::string queued = "q" + std::to_string(i), direct = "r" + std::to_string(i);
    ASSERT_TRUE(factory->events(0).send(event::Output{queued + "\r\n"}));
    if (!factory->inline_output(0)->apply(direct + "\r\n")) factory->events(0).send(event::Output{direct + "\r\n"});
    expected += (i ? "|" : "") + queued + "|" + direct;
  }
  EXPECT_TRUE(pump_until(*engine, [&] { return all_text(*engine) == expected; })) << all_text(*engine);
}

// A transfer that a chunk applied by the reader starts belongs to the parser thread from then
// on: it hears the user's cancel and tells the sender to stop.
TEST_F(EngineTest, ATransferTheReadersChunkStartsHearsTheCancel) {
  start();
  ASSERT_TRUE(testsupport::wait_until(
      [&] {
        // The literal is broken after \x18 because B is a hex digit, and the escape would
        // otherwise swallow it and the zeros behind it.
        return factory->inline_output(0)->apply(
            "**\x18"
            "B00000000000000\r\x8a\x11");
      },
      5s, 1ms));
  // Until the engine counts as busy, write_raw would pass 0x03 on as ordinary input instead of
  // turning it into a Cancel.
  ASSERT_TRUE(pump_until(*engine, [&] { return engine->zmodem_busy(); }));
  engine->write_raw("\x03");
  auto aborted = [&] {
    for (const auto& c : factory->commands())
      if (auto* raw = std::get_if<command::RawInput>(&c); raw && raw->bytes == zmodem::kAbortSequence) return true;
    return false;
  };
  EXPECT_TRUE(pump_until(*engine, aborted));
}

TEST_F(EngineTest, ExitNoticeIsADimmedLineOfItsOwnWithoutAPromptInALocalTerminal) {
  start();
  // Left without a line end on purpose: the notice has to move to a new row by itself.
  output("half a line");
  factory->feed(0).send(event::Exited{0, std::nullopt});
  ASSERT_TRUE(pump_until(*engine, [&] { return engine->lifecycle().state == LifecycleState::Exited; }));
  // all_text joins the rows with "|", so the notice stands on row 1, below the text on row 0.
  EXPECT_EQ(all_text(*engine), "half a line|[Process exited with code 0]");
  // A point is line, then column, so {1, 1} is the second character of the notice.
  bool dim = engine->with_terminal([](vt::Terminal& t) { return (t.cell({1, 1}).flags & vt::flags::kDim) != 0; });
  EXPECT_TRUE(dim);
}

TEST_F(EngineTest, ASignalExitInARemoteTerminalOffersReconnect) {
  start();
  engine->set_reconnect_offer(true);
  factory->feed(0).send(event::Exited{143, "TERM"});
  ASSERT_TRUE(pump_until(*engine, [&] { return engine->lifecycle().state == LifecycleState::Exited; }));
  // The leading "|" is the empty row the cursor was on, and "||" marks a blank row between the
  // notice and the prompt. The prompt comes from set_reconnect_offer(true); the local terminal in
  // the test above shows none.
  EXPECT_EQ(all_text(*engine),
            "|[Process exited on signal TERM, exit code 143]||[Press Enter to reconnect or Space to close the tab]");
  EXPECT_EQ(engine->lifecycle().signal, std::optional<std::string>("TERM"));
}

TEST_F(EngineTest, ARunThatFailsBeforeConnectingShowsItsErrorAndFails) {
  factory->fail_with = "Couldn’t open the serial port /dev/none";
  // Built by hand because start() waits for Running, which this run never reaches. fail_with is
  // set first, since the run may start as soon as the engine exists.
  engine = std::make_unique<TerminalEngine>(factory);
  ASSERT_TRUE(pump_until(*engine, [&] { return engine->lifecycle().state == LifecycleState::Failed; }));
  EXPECT_EQ(engine->lifecycle().reason, *factory->fail_with);
  EXPECT_NE(all_text(*engine).find("[Terminal error: Couldn’t open the serial port /dev/none]"), std::string::npos);
}

TEST_F(EngineTest, OutputAfterALostNoticeIsDrawnBelowIt) {
  start();
  factory->feed(0).send(event::Lost{"timeout"});
  // The run is already lost, yet what it still sends is parsed and drawn, on a row of its own
  // below the notice.
  output("late");
  EXPECT_TRUE(shows("late"));
  EXPECT_EQ(all_text(*engine), "|[Connection lost: timeout]|late");
  EXPECT_EQ(engine->lifecycle().state, LifecycleState::Failed);
}

TEST_F(EngineTest, DisconnectWinsOverALateExitOfItsSession) {
  start();
  engine->set_reconnect_offer(true);
  // The parser has posted the exit; the UI has not applied it.
  auto posted = std::make_shared<std::atomic<bool>>(false);
  engine->set_wake_hook([posted] { *posted = true; });
  factory->feed(0).send(event::Exited{3, std::nullopt});
  // Waits without pumping. pump_until would apply the exit here, and there would be nothing late
  // left for disconnect to win over.
  ASSERT_TRUE(testsupport::wait_until([&] { return posted->load(); }, 10s));
  engine->set_wake_hook(nullptr);
  engine->disconnect(tr("terminal.notice.disconnected"));
  EXPECT_FALSE(testing::connected(*engine->command_handle()));
  // The condition is never true, so this simply pumps for 100 ms and gives the posted exit its
  // chance to be applied.
  pump_until(
      *engine, [] { return false; }, 100ms);
  // The code is 0 from disconnect and not 3 from the late exit. The exit's notice still shows
  // below, because the parser had drawn it before the disconnect.
  EXPECT_EQ(engine->lifecycle(), (Lifecycle{LifecycleState::Exited, 0, std::nullopt, {}}));
  EXPECT_EQ(all_text(*engine),
            "|[Process exited with code 3]||[Disconnected]||[Press Enter to reconnect or Space to close the tab]");
}

TEST_F(EngineTest, ReconnectKeepsTheMainScreenNotTheFullScreenProgram) {
  start();
  // Mode 1049 switches to the alternate screen, so "main text" is on the main screen and "full
  // screen" on the other.
  output("main text\r\n\x1b[?1049hfull screen");
  ASSERT_TRUE(shows("full screen"));
  engine->reconnect(true);
  EXPECT_EQ(engine->lifecycle().state, LifecycleState::Starting);
  ASSERT_TRUE(pump_until(*engine, [&] { return factory->runs() == 2; }));
  // The flag true keeps the main screen's text for the new run; the call with false further down
  // leaves the grid empty.
  EXPECT_EQ(all_text(*engine), "main text");
  output("stale", 0);  // the old session's output never arrives
  factory->feed(1).send(event::Connected{});
  ASSERT_TRUE(pump_until(*engine, [&] { return engine->lifecycle().state == LifecycleState::Running; }));
  engine->reconnect(false);
  ASSERT_TRUE(pump_until(*engine, [&] { return factory->runs() == 3; }));
  EXPECT_EQ(all_text(*engine), "");
}

TEST_F(EngineTest, ColourAndDeviceQueriesAreAnsweredInOneInput) {
  Palette palette;
  // Entry 1 gets a colour of its own, so that its answer shows the palette from the options and
  // not a default.
  palette.ansi[1] = {0xaa, 0x11, 0x22};
  EngineOptions options;
  options.palette = palette;
  start(options);
  // Three colour queries, then the cursor position, then a clipboard read, which gets no answer.
  output("\x1b]4;100;?\x07\x1b]4;240;?\x07\x1b]4;1;?\x07\x1b[6n\x1b]52;c;?\x07");
  // The cursor report ends in a capital R and is the last answer expected; the colour answers
  // spell rgb in lower case, so they can't end the wait early.
  ASSERT_TRUE(pump_until(*engine, [&] { return factory->input().find("R") != std::string::npos; }));
  // In the 256-colour palette, 100 - 16 = 84 = 2 * 36 + 2 * 6 + 0 gives cube levels 2, 2, 0, which
  // are 87, 87, 00. Entry 240 is grey step 8: 8 + 10 * 8 = 88, hex 58. Each byte is doubled to
  // fill four digits.
  EXPECT_EQ(factory->input(),
            "\x1b]4;100;rgb:8787/8787/0000\x07\x1b]4;240;rgb:5858/5858/5858\x07\x1b]4;1;rgb:aaaa/1111/2222\x07"
            "\x1b[1;1R");
}

TEST_F(EngineTest, SizeQueriesReportTheSizeClampedTo65535) {
  start();
  engine->resize_terminal({300, 24, 8, 16});
  output("\x1b[18t");
  ASSERT_TRUE(pump_until(*engine, [&] { return !factory->input().empty(); }));
  // The reply names rows before columns, the reverse of TerminalSize.
  EXPECT_EQ(factory->input(), "\x1b[8;24;300t");
}

TEST(GridListener, TitlesKeepTheirOrderAndOneWakeupIsInFlight) {
  auto [tx, rx] = base::make_channel<PostedEvent>(base::kUnbounded);
  auto shared = std::make_shared<SessionShared>();
  // Differs from the 80x24 grid on purpose: the size reply has to come from the shared size, with
  // 70000 columns cut to 65535 and the 30 rows as they are.
  shared->size.set({70000, 30, 9, 17});
  SharedTerminal terminal(vt::Config{}, 80, 24, UiPoster(tx, std::make_shared<UiWake>(), 7, shared));
  vt::Processor proc;
  {
    auto term = terminal.lock();
    // The first \x07 after "c" ends the title and the second is the bell. The x and y between the
    // titles change the grid, so there is more than one reason to ask for a wakeup.
    proc.feed(*term, "\x1b]2;a\x07x\x1b]2;b\x07y\x1b]2;c\x07\x07\x1b[18t\x1b]52;c;?\x07");
  }
  std::vector<std::string> kinds;
  int wakeups = 0;
  // The parsing ran on this thread, so everything is posted by now and an empty channel means the
  // end.
  while (auto e = rx.try_recv()) {
    EXPECT_EQ(e->generation, 7u);
    std::visit(
        [&](const auto& ev) {
          using E = std::decay_t<decltype(ev)>;
          if constexpr (std::is_same_v<E, ui_event::Title>) kinds.push_back("title " + ev.text);
          if constexpr (std::is_same_v<E, ui_event::Wakeup>) ++wakeups;
          if constexpr (std::is_same_v<E, ui_event::Bell>) kinds.push_back("bell");
        },
        e->event);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"title a", "title b", "title c", "bell"}));
  EXPECT_EQ(wakeups, 1) << "until the UI has repainted";
  auto replies = shared->take_replies();
  ASSERT_EQ(replies.size(), 1u) << "the clipboard read gets nothing";
  EXPECT_EQ(replies[0].text, "\x1b[8;30;65535t");
}

TEST_F(EngineTest, ResizeSendsOnlyChangesAndACellSizeAloneLeavesTheGrid) {
  start();
  // The same size as at the start, so nothing is sent. The next call changes just the cell height
  // and the third the grid, which makes two resizes.
  engine->resize_terminal({80, 24, 8, 16});
  engine->resize_terminal({80, 24, 8, 18});
  engine->resize_terminal({70000, 30, 8, 18});
  ASSERT_TRUE(pump_until(*engine, [&] { return factory->resizes().size() == 2; }));
  EXPECT_EQ(factory->resizes()[0], (TerminalSize{80, 24, 8, 18}));
  // The grid stops at its own maximum, though 70000 columns were asked for.
  EXPECT_EQ(engine->with_terminal([](vt::Terminal& t) { return t.columns(); }), vt::Terminal::kMaxColumns);
}

TEST_F(EngineTest, InputOnlyWhileRunningAndPasteHonoursBracketedMode) {
  start();
  engine->write_input("ls\r");
  output("\x1b[?2004h");
  // paste_text reads the mode at the moment it is called, so the mode has to be parsed first.
  ASSERT_TRUE(pump_until(*engine, [&] {
    return engine->with_terminal([](vt::Terminal& t) { return (t.mode() & vt::mode::kBracketedPaste) != 0; });
  }));
  engine->paste_text("a\r\nb");
  // 3 bytes of "ls\r", then 15 for the paste: two markers of 6 bytes around the 3 of "a\nb", whose
  // \r\n has become \n.
  ASSERT_TRUE(pump_until(*engine, [&] { return factory->input().size() >= 3 + 15; }));
  EXPECT_EQ(factory->input(), "ls\r\x1b[200~a\nb\x1b[201~");
  factory->feed(0).send(event::Exited{0, std::nullopt});
  ASSERT_TRUE(pump_until(*engine, [&] { return engine->lifecycle().state == LifecycleState::Exited; }));
  engine->write_input("x");
  engine->paste_text("y");
  std::this_thread::sleep_for(20ms);  // a while in which nothing may reach the ended session
  EXPECT_EQ(factory->input(), "ls\r\x1b[200~a\nb\x1b[201~");
}

TEST_F(EngineTest, CommandTextRefusals) {
  start();
  // Bracketed paste is off, so text with a line break is refused unless it is to be run.
  EXPECT_EQ(engine->send_command_text("a\nb", false, false).error(),
            "This is a multi-line command, which this terminal can only run directly");
  ASSERT_TRUE(engine->send_command_text("a\nb", true, false));
  ASSERT_TRUE(engine->send_command_text("ls", true, true));
  // The refused call has left no trace in the input, and each accepted one ends in the \r that
  // runs it.
  ASSERT_TRUE(pump_until(*engine, [&] { return factory->input() == "a\nb\r\x05\x15ls\r"; }));
  output("\x1b[?1049h");
  ASSERT_TRUE(pump_until(*engine, [&] { return !engine->shows_main_screen(); }));
  EXPECT_EQ(engine->send_command_text("ls", true, false).error(),
            "A full-screen program is running in the terminal. Quit it first");
  // The alternate screen was turned on above, but the lifecycle is checked before the screen, so
  // the answer is that the terminal isn't connected.
  engine->disconnect("bye");
  EXPECT_EQ(engine->check_command_target().error(), "The terminal isn’t connected");
}

TEST_F(EngineTest, FocusReportsOncePerChangeAndOnlyWhenAsked) {
  start();
  // Focus is gained before the program asks for reports, so this change goes unreported.
  engine->report_focus_change(true);
  output("\x1b[?1004h");
  ASSERT_TRUE(pump_until(*engine, [&] {
    return engine->with_terminal([](vt::Terminal& t) { return (t.mode() & vt::mode::kFocusInOut) != 0; });
  }));
  engine->report_focus_change(false);
  engine->report_focus_change(true);
  engine->report_focus_change(true);
  // Two reports of 3 bytes, for losing and regaining focus. The repeated true changes nothing and
  // adds none.
  ASSERT_TRUE(pump_until(*engine, [&] { return factory->input().size() == 6; }));
  EXPECT_EQ(factory->input(), "\x1b[O\x1b[I");
}

TEST_F(EngineTest, ClipboardWritesOnlyWhileFocusedAndCapped) {
  start();
  std::vector<std::string> copied;
  engine->on_clipboard_store = [&](const std::string& t) { copied.push_back(t); };
  output("\x1b]52;c;aGVsbG8=\x07");  // "hello", not focused
  // Pumps for 100 ms so that the first write is dealt with while the terminal is still unfocused;
  // gaining focus sooner could let it through.
  pump_until(
      *engine, [] { return false; }, 100ms);
  engine->report_focus_change(true);
  output("\x1b]52;c;d29ybGQ=\x07\x1b]52;p;eA==\x07");  // "world", then the primary selection
  ASSERT_TRUE(pump_until(*engine, [&] { return !copied.empty(); }));
  pump_until(
      *engine, [] { return false; }, 50ms);
  EXPECT_EQ(copied, (std::vector<std::string>{"world"}));
}

TEST_F(EngineTest, KeptOutputIsShownButNeverAnswered) {
  start();
  factory->feed(0).send(event::Restore{"kept\r\n\x1b[6n\x1b]52;c;aGk=\x07"});
  // With focus on, an empty copied list can't be put down to the focus rule that the test above
  // covers.
  engine->report_focus_change(true);
  std::vector<std::string> copied;
  engine->on_clipboard_store = [&](const std::string& t) { copied.push_back(t); };
  EXPECT_TRUE(shows("kept"));
  // A live query after the kept output. Its answer must be the whole input: had the kept cursor
  // query been answered, that reply would stand before it.
  output("\x1b[5n");
  ASSERT_TRUE(pump_until(*engine, [&] { return !factory->input().empty(); }));
  EXPECT_EQ(factory->input(), "\x1b[0n");
  EXPECT_TRUE(copied.empty());
}

TEST_F(EngineTest, TitlesAndABellNotification) {
  start();
  output("\x1b]0;one\x07\x1b]2;two\x07");
  ASSERT_TRUE(pump_until(*engine, [&] { return engine->title() == std::optional<std::string>("two"); }));
  // The bell comes after the line end, with the cursor on an empty row, and the notification still
  // takes its body from the line above.
  output("build finished\r\n\x07");
  ASSERT_TRUE(pump_until(*engine, [&] {
    return std::any_of(events.begin(), events.end(),
                       [](const TerminalUiEvent& e) { return std::holds_alternative<engine_event::Notify>(e); });
  }));
  const auto* n = std::get_if<engine_event::Notify>(&events.back());
  ASSERT_TRUE(n);
  // A bell gives kind 1; the highlight rule in the next test gives kind 2.
  EXPECT_EQ(n->kind, 1);
  EXPECT_EQ(n->body, "build finished");
}

TEST_F(EngineTest, ANotifyingRuleNotifiesOnceForTheSameLine) {
  auto rules = std::make_shared<settings::CompiledHighlightRules>();
  rules->enabled = true;
  rules->rules.push_back({true, "FAIL", "  ", 0xff0000, true});
  rules->patterns.push_back(std::make_shared<re2::RE2>("FAIL"));
  EngineOptions options;
  options.highlights = rules;
  start(options);
  // The second line repeats the first and adds no notification. The third matches too, but has no
  // line end and gives none either.
  output("test FAIL\r\ntest FAIL\r\nno line end FAIL");
  EXPECT_TRUE(shows("no line end"));
  pump_until(
      *engine, [] { return false; }, 50ms);
  std::vector<engine_event::Notify> notes;
  for (auto& e : events)
    if (auto* n = std::get_if<engine_event::Notify>(&e)) notes.push_back(*n);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].kind, 2);
  EXPECT_EQ(notes[0].title, std::optional<std::string>("FAIL")) << "a blank note gives the pattern";
  EXPECT_EQ(notes[0].body, "test FAIL");
}

TEST_F(EngineTest, MouseTrackingOffTurnsAllThreeModesOff) {
  start();
  // The last sequence breaks off inside its number and output() sends the rest as a second chunk,
  // so the parts have to be joined before 1002 is seen. Turning that one mode off clears 1000 and
  // 1003 as well.
  output("\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?10");
  output("02l");  // split across chunks
  ASSERT_TRUE(pump_until(*engine, [&] {
    return engine->with_terminal([](vt::Terminal& t) { return (t.mode() & vt::mode::kMouseModes) == 0; });
  }));
}

TEST_F(EngineTest, ScrollingSelectionAndClearing) {
  start();
  // Five rows, so that the twelve lines below run over into the history.
  engine->resize_terminal({20, 5, 8, 16});
  for (int i = 0; i < 12; ++i) output("line " + std::to_string(i) + "\r\n");
  output("prompt$ ");
  ASSERT_TRUE(shows("prompt$"));
  const int history = engine->with_terminal([](vt::Terminal& t) { return t.history_size(); });
  engine->scroll_page(true);
  EXPECT_EQ(engine->visible_content().display_offset, std::uint32_t(std::min(5, history)));
  // Far more than there is to scroll, so the offset has to stop at 0, the bottom.
  engine->scroll_lines(-100);
  EXPECT_EQ(engine->visible_content().display_offset, 0u);
  engine->scroll_to_line(0);
  EXPECT_EQ(engine->visible_content().display_offset, std::uint32_t(history));

  engine->select_all();
  auto text = engine->selected_text();
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("line 0\nline 1\n"));
  EXPECT_TRUE(text->ends_with("line 11\nprompt$"));

  // Lines in the history have numbers below zero that depend on how much has scrolled off, so the
  // row is looked up by its text.
  const int first = engine->with_terminal([](vt::Terminal& t) {
    int l = t.topmost_line();
    while (testing::row_text(t, l) != "line 0") ++l;
    return l;
  });
  // A block keeps to columns 0 to 3 in both rows, giving "line" twice; the numbers behind it stay
  // out.
  engine->start_selection(vt::SelectionKind::Block, {first, 0}, vt::Side::Left);
  engine->extend_selection({first + 1, 3}, vt::Side::Right);
  EXPECT_EQ(engine->selected_text(), std::optional<std::string>("line\nline"));

  engine->write_input("x");  // scrolls to the bottom and drops the selection
  EXPECT_EQ(engine->visible_content().display_offset, 0u);
  EXPECT_FALSE(engine->selected_text());

  // Find is left open across the clear, which has to run the query again: only the prompt remains,
  // so the count drops to 0.
  engine->set_find_query("line");
  engine->clear_terminal();
  EXPECT_EQ(all_text(*engine), "prompt$");
  EXPECT_EQ(engine->find_state()->match_count, 0u);
  engine->close_find();
  EXPECT_FALSE(engine->find_state());
}

TEST_F(EngineTest, EveryCloseTakesANewGeneration) {
  start();
  for (int i = 0; i < 3; ++i) engine->begin_closing();
  // The generation is 1 after start, and three closes make 4, the repeated ones counting too.
  EXPECT_EQ(engine->generation(), 4u);
  EXPECT_EQ(engine->lifecycle().state, LifecycleState::Closing);
}

TEST_F(EngineTest, LoginCommandsWaitForQuietAfterConnecting) {
  factory->logins = {"first", "second"};
  start();
  output("banner");
  // The exact match has to be seen before "second" goes out, so the two commands can't have been
  // sent together.
  ASSERT_TRUE(pump_until(
      *engine, [&] { return factory->input() == "first\r"; }, 3s));
  ASSERT_TRUE(pump_until(
      *engine, [&] { return factory->input() == "first\rsecond\r"; }, 4s));
}

}  // namespace
}  // namespace korvane::terminal

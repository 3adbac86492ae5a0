/*
 * Runs a real engine and pump on the test's event loop, with a scripted transport in place of a
 * connection, and checks what comes out at the far end: clipboard, redraws and highlighted cells.
 * A second test checks the theme and cursor conversions alone.
 */
#include "terminal/qt/engine_pump.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "settings/highlight_rules.h"
#include "terminal/testing/test_transport.h"
#include "vt/testing/cursor_style_equal.h"
#include "terminal/testing/session_threads.h"

namespace korvane::terminal {
namespace {

using namespace std::chrono_literals;

TEST(EnginePump, TheUiLoopAppliesEventsAndFillsTheClipboard) {
  auto factory = std::make_shared<testing::ScriptedFactory>();
  settings::AppContext context;
  // Locals are destroyed in reverse order, so the pump can still clear its hooks on the engine and
  // unsubscribe from the context.
  TerminalEngine engine(factory, engine_options(context));
  EnginePump pump(engine, &context);
  int redraws = 0;
  engine.on_redraw = [&] { ++redraws; };
  // qWaitFor keeps the event loop running, which the pump's queued calls need. The first run must
  // exist before feed(0) is used.
  ASSERT_TRUE(QTest::qWaitFor([&] { return factory->runs() == 1; }, 5000));
  factory->feed(0).send(event::Connected{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.lifecycle().state == LifecycleState::Running; }, 5000));
  engine.report_focus_change(true);
  factory->feed(0).send(event::Output{"\x1b]52;c;Y29waWVk\x07"});  // "copied"
  ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->text() == "copied"; }, 5000));
  // No exact count, because the pump may take several wake-ups in one round.
  EXPECT_GT(redraws, 0);

  // Published rules reach the engine.
  context.compiled_highlight_rules.publish(
      settings::compile_highlight_rules(true, {{true, "copied", "", 0x112233, false}}));
  // The clipboard sequence printed nothing, so this text starts at cell 0, 0.
  factory->feed(0).send(event::Output{"copied"});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return engine.visible_content().at(0, 0).highlight == std::optional<std::uint32_t>(0x112233); }, 5000));
  engine.begin_closing();
  EXPECT_TRUE(terminal::testing::wait_session_threads(engine, 5s));
}

TEST(EnginePump, ThemeAndCursorSettingsFollowTheApplication) {
  settings::TerminalTheme theme = settings::TERMINAL_THEMES[3];
  Palette p = palette_of(theme);
  // Colours are packed with red on top: 0x112233 gives a red of 0x11.
  EXPECT_EQ(p.foreground.r, std::uint8_t(theme.foreground >> 16));
  settings::TerminalInteraction interaction;
  interaction.cursor_style = settings::CursorStyle::Beam;
  interaction.cursor_blinking = false;
  EXPECT_EQ(cursor_of(interaction), (vt::CursorStyle{vt::CursorShape::Beam, false}));
}

}  // namespace
}  // namespace korvane::terminal

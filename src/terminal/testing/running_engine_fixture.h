#pragma once

// A test fixture: an engine over a scripted transport whose session is already running.
// The terminal headers come before any Qt header.
#include <gtest/gtest.h>

#include <memory>

#include "i18n/lookup.h"
#include "terminal/engine.h"
#include "terminal/testing/test_transport.h"
#include "terminal/testing/session_threads.h"

namespace korvane::terminal::testing {

class RunningEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_current_locale_value(i18n::Locale::En);
    engine = std::make_unique<TerminalEngine>(factory);
    ASSERT_TRUE(pump_until(*engine, [&] { return factory->runs() > 0; }));
    factory->feed(0).send(event::Connected{});
    ASSERT_TRUE(pump_until(*engine, [&] { return engine->lifecycle().state == LifecycleState::Running; }));
  }
  void TearDown() override {
    if (!engine) return;
    engine->begin_closing();
    EXPECT_TRUE(terminal::testing::wait_session_threads(*engine, 5s));
  }

  std::shared_ptr<ScriptedFactory> factory = std::make_shared<ScriptedFactory>();
  std::unique_ptr<TerminalEngine> engine;
};

}  // namespace korvane::terminal::testing

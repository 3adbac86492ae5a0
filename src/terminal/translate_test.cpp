/*
 * Checks the exact English wording of lifecycle labels and latency texts, including missing keys,
 * optional signals and rounding.
 */
#include "terminal/translate.h"

#include <gtest/gtest.h>

#include "terminal/engine.h"

namespace korvane::terminal {
namespace {

TEST(Texts, LifecycleLabelsFillTheirPlaceholders) {
  // The locale is shared state, so each test sets it before comparing English text.
  i18n::set_current_locale_value(i18n::Locale::En);
  EXPECT_EQ(lifecycle_label({LifecycleState::Exited, 2, std::nullopt, {}}), "Exited (exit code 2)");
  EXPECT_EQ(lifecycle_label({LifecycleState::Exited, 143, "TERM", {}}), "Exited (TERM, exit code 143)");
  EXPECT_EQ(lifecycle_label({LifecycleState::Failed, 0, std::nullopt, "no port"}), "Couldn’t start: no port");
  EXPECT_EQ(tr("no.such.key_here"), "no.such.key_here");
}

TEST(Texts, LatencyInWholeMillisecondsOrTimedOut) {
  i18n::set_current_locale_value(i18n::Locale::En);
  using namespace std::chrono;
  EXPECT_EQ(latency_text(nanoseconds(999'999)), "0 ms");
  // The sum is 1,234,567,891 ns; whole milliseconds leave 1234, with the remainder dropped.
  EXPECT_EQ(latency_text(seconds(1) + nanoseconds(234'567'891)), "1234 ms");
  EXPECT_EQ(latency_text(nanoseconds(0)), "0 ms");
  EXPECT_EQ(latency_text(std::nullopt), "Timed out");
}

}  // namespace
}  // namespace korvane::terminal

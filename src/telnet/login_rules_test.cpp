/*
 * Drives the login rules over made-up instants, so that waits of up to 30 s are checked exactly
 * and without sleeping. Each test feeds output at chosen offsets from one base instant, then
 * compares the next deadline or the outcome of a step, written as a string. The cases cover
 * matching, the quiet spells and their limits, and the failures that drop the remaining rules.
 */
#include "telnet/login_rules.h"

#include <gtest/gtest.h>

namespace korvane::telnet {
namespace {

using namespace std::chrono_literals;

const Instant t0 = Instant() + 1000s;

PendingRule rule(std::string expect, std::optional<std::string> send) {
  PendingRule r{std::move(expect), std::nullopt};
  if (send) r.send.emplace(*send);
  return r;
}

std::string sent(const RuleStep& s) {
  if (auto* send = std::get_if<rule_step::Send>(&s)) return std::string(send->bytes.view());
  if (auto* n = std::get_if<rule_step::NotShown>(&s)) return "not shown: " + n->expect;
  if (auto* p = std::get_if<rule_step::NoPassword>(&s)) return "no password: " + std::to_string(p->number);
  return "nothing";
}

TEST(LoginRules, ThreeRulesEachOnItsOwnOutput) {
  LoginRules r({rule("#", "enable"), rule("PASSWORD:", "s3cret"), rule("", "show run")});
  EXPECT_FALSE(r.next_deadline());  // not started: nothing is due, output not kept
  r.feed("router#", t0);
  r.start(t0);
  EXPECT_EQ(r.next_deadline(), t0 + 30s);
  r.feed("router#", t0 + 2s);
  EXPECT_EQ(r.next_deadline(), t0 + 2s + 100ms);
  EXPECT_EQ(sent(r.step(t0 + 2s + 99ms)), "nothing");
  EXPECT_EQ(sent(r.step(t0 + 2s + 100ms)), "enable\r");
  // The next rule sees only what came after: a password prompt before does not count.
  EXPECT_EQ(r.next_deadline(), t0 + 2s + 100ms + 30s);
  // The text arrives in two pieces, in other capitals and between colour codes; the match at 3.05
  // s plus 100 ms of quiet gives 3.15 s.
  r.feed("\x1b[1mpass", t0 + 3s);
  r.feed("word:\x1b[0m", t0 + 3s + 50ms);
  EXPECT_EQ(sent(r.step(t0 + 3s + 150ms)), "s3cret\r");
  // No text to wait for: quiet for 500 ms, at most 3 s.
  EXPECT_EQ(r.next_deadline(), t0 + 3s + 150ms + 3s);
  r.feed("\r\nrouter#", t0 + 3s + 400ms);
  // Output at 3.4 s plus 500 ms comes before the limit of 3.15 s + 3 s.
  EXPECT_EQ(r.next_deadline(), t0 + 3s + 900ms);
  EXPECT_EQ(sent(r.step(t0 + 3s + 900ms)), "show run\r");
  EXPECT_TRUE(r.empty());
}

TEST(LoginRules, AMatchKeepsTalkingOutputToOneSecond) {
  LoginRules r({rule("menu", "1")});
  r.start(t0);
  r.feed("MENU", t0);
  // Output every 60 ms never leaves 100 ms of quiet; the last, at 1.2 s, would give 1.3 s without
  // the limit.
  for (int i = 1; i <= 20; ++i) r.feed(".", t0 + i * 60ms);
  EXPECT_EQ(r.next_deadline(), t0 + 1s);
  EXPECT_EQ(sent(r.step(t0 + 1s)), "1\r");
}

TEST(LoginRules, FailuresStopTheRest) {
  LoginRules never({rule("Username:", "x"), rule("", "y")});
  never.start(t0);
  never.feed("nothing like it", t0 + 1s);
  EXPECT_EQ(sent(never.step(t0 + 29s)), "nothing");
  EXPECT_EQ(sent(never.step(t0 + 30s)), "not shown: Username:");
  EXPECT_TRUE(never.empty());

  LoginRules unsaved({rule("", "a"), rule("", "b"), rule("", std::nullopt), rule("", "c")});
  unsaved.start(t0);
  // With no output each rule waits the full 3 s from the step before, hence 3, 6 and 9 s; the
  // number reported counts from 1.
  EXPECT_EQ(sent(unsaved.step(t0 + 3s)), "a\r");
  EXPECT_EQ(sent(unsaved.step(t0 + 6s)), "b\r");
  EXPECT_EQ(sent(unsaved.step(t0 + 9s)), "no password: 3");
  EXPECT_TRUE(unsaved.empty());

  // A password rule without its text whose text never shows: not shown comes first.
  LoginRules both({rule("secret?", std::nullopt)});
  both.start(t0);
  EXPECT_EQ(sent(both.step(t0 + 30s)), "not shown: secret?");
}

TEST(LoginRules, AnEmptyTextIsAnEnterAndMatchesAnywhereIgnoringCase) {
  LoginRules r({rule("Press ENTER", ""), rule("", "x")});
  r.start(t0);
  r.feed("*** press enter to continue ***\r\n", t0 + 10ms);
  EXPECT_EQ(sent(r.step(t0 + 110ms)), "\r");
}

}  // namespace
}  // namespace korvane::telnet

/*
 * Drives the queue through recording hooks and checks what was shown, delivered and closed. The
 * first two tests let the event loop run, so the timers do the showing; the other two never do,
 * and call try_show() by hand to get a fixed order. Request ids tell the questions apart in the
 * results.
 */
#include "workspace/prompt_queue.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <set>

namespace korvane::workspace {
namespace {

using K = PromptOriginKind;

struct Recorder {
  QObject owner;
  std::vector<std::uint64_t> shown;                                 // request ids, in order
  std::vector<std::pair<std::uint64_t, ssh::PromptAnswer::Kind>> delivered;
  int closed = 0;
  bool may_show = true;
  std::set<std::uint64_t> gone;  // keys whose asker left
  // Declared last, since building it calls hooks() and needs a constructed owner; it is also
  // destroyed first, before the members its hooks refer to.
  PromptQueue queue{hooks(), &owner};

  PromptQueue::Hooks hooks() {
    PromptQueue::Hooks h;
    // Looks at the key alone, so a terminal and a forward with the same key leave together.
    h.asker_present = [this](const PromptOrigin& o) { return !gone.contains(o.key); };
    h.may_show = [this] { return may_show; };
    h.show = [this](const QueuedPrompt& p) { shown.push_back(p.request_id); };
    h.deliver = [this](const PromptOrigin&, std::uint64_t id, ssh::PromptAnswer a) { delivered.emplace_back(id, a.kind); };
    h.close_dialog = [this] { ++closed; };
    return h;
  }
  void ask(PromptOrigin origin, std::uint64_t request, hosts::Id host = 1) {
    queue.queue(origin, host, ssh::LoginPrompt{}, request);
  }
};

TEST(PromptQueue, OneQuestionAtATimeAfterItsDelayInArrivalOrder) {
  Recorder r;
  QElapsedTimer clock;
  clock.start();
  for (std::uint64_t id = 1; id <= 3; ++id) r.ask({K::Terminal, 7, 0}, id);
  // No events have been processed yet, so no timer can have fired.
  EXPECT_TRUE(r.shown.empty()) << "never at once";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !r.shown.empty(); }, 2000));
  EXPECT_GE(clock.elapsed(), PromptQueue::kShowDelayMs);
  // Long enough for about three 40 ms attempts by the questions that wait.
  QTest::qWait(120);
  EXPECT_EQ(r.shown, (std::vector<std::uint64_t>{1})) << "the next waits for the answer";
  // Empties the gate; a timer chain still running for the waiting questions then shows number 2
  // without another call.
  r.queue.submit({K::Terminal, 7, 0}, 1, ssh::PromptAnswer::trust());
  ASSERT_TRUE(QTest::qWaitFor([&] { return r.shown.size() == 2; }, 2000));
  r.queue.submit({K::Terminal, 7, 0}, 2, ssh::PromptAnswer::cancel());
  ASSERT_TRUE(QTest::qWaitFor([&] { return r.shown.size() == 3; }, 2000));
  EXPECT_EQ(r.shown, (std::vector<std::uint64_t>{1, 2, 3}));
  // Question 3 is on screen unanswered, hence two answers for three questions.
  ASSERT_EQ(r.delivered.size(), 2u);
  EXPECT_EQ(r.delivered[0], std::make_pair(std::uint64_t{1}, ssh::PromptAnswer::Kind::Trust));
}

TEST(PromptQueue, WaitsWhileADialogIsOpenOrTheAppIsLocked) {
  Recorder r;
  r.may_show = false;
  r.ask({K::Terminal, 1, 0}, 10);
  QTest::qWait(150);
  EXPECT_TRUE(r.shown.empty());
  // Nothing is queued again: the same question's retries now find the hook true.
  r.may_show = true;
  EXPECT_TRUE(QTest::qWaitFor([&] { return r.shown.size() == 1; }, 2000));
}

TEST(PromptQueue, CancellingAnOriginDropsItsQuestionsAndAnswersTheShownOne) {
  Recorder r;
  r.ask({K::Explorer, 4, 1}, 1);
  r.ask({K::Terminal, 9, 0}, 2);
  r.ask({K::Explorer, 4, 1}, 3);
  ASSERT_TRUE(r.queue.try_show());
  ASSERT_EQ(r.shown, (std::vector<std::uint64_t>{1}));
  r.queue.cancel({K::Explorer, 4, 1});
  // Question 3 had the same origin but was still queued, so it goes without an answer.
  EXPECT_EQ(r.delivered, (std::vector<std::pair<std::uint64_t, ssh::PromptAnswer::Kind>>{
                             {1, ssh::PromptAnswer::Kind::Cancel}}));
  EXPECT_EQ(r.closed, 1);
  ASSERT_EQ(r.queue.queued().size(), 1u);
  EXPECT_EQ(r.queue.queued()[0].request_id, 2u) << "other tabs keep their questions";
  // An origin with nothing queued or shown changes nothing.
  r.queue.cancel({K::Forward, 4, 1});
  EXPECT_EQ(r.closed, 1);
  // A late answer for the cancelled question goes nowhere.
  r.queue.submit({K::Explorer, 4, 1}, 1, ssh::PromptAnswer::trust());
  EXPECT_EQ(r.delivered.size(), 1u);
}

TEST(PromptQueue, StaleConnectionsAndGoneAskersNeverGetAnAnswer) {
  Recorder r;
  // An explorer that reconnected: its first connection's questions go, the new one's stay.
  r.ask({K::Explorer, 2, 1}, 1);
  r.ask({K::Explorer, 2, 2}, 2);
  r.queue.prune_explorer(2, 2);
  ASSERT_EQ(r.queue.queued().size(), 1u);
  EXPECT_EQ(r.queue.queued()[0].request_id, 2u);
  ASSERT_TRUE(r.queue.try_show());
  // The request id is right and the connection is not: both have to match.
  r.queue.submit({K::Explorer, 2, 1}, 2, ssh::PromptAnswer::trust());
  EXPECT_TRUE(r.delivered.empty()) << "an answer for another connection number is dropped";
  // This answer also empties shown_, which the last try_show() of this test relies on.
  r.queue.submit({K::Explorer, 2, 2}, 2, ssh::PromptAnswer::trust());
  EXPECT_EQ(r.delivered.size(), 1u);

  // A terminal is matched on its tab alone, whatever the connection field says.
  r.ask({K::Terminal, 5, 0}, 3);
  r.queue.cancel({K::Terminal, 5, 99});
  EXPECT_TRUE(r.queue.queued().empty());

  // A forward keeps the questions of the run it keeps.
  r.ask({K::Forward, 8, 1}, 4);
  r.ask({K::Forward, 8, 2}, 5);
  r.queue.drop_forward(8, 2);
  ASSERT_EQ(r.queue.queued().size(), 1u);
  EXPECT_EQ(r.queue.queued()[0].request_id, 5u);
  r.queue.drop_forward(8, std::nullopt);
  EXPECT_TRUE(r.queue.queued().empty());

  // A forgotten temporary host takes its tabs' questions, not its forwards'.
  r.ask({K::Terminal, 6, 0}, 6, 42);
  r.ask({K::Forward, 3, 1}, 7, 42);
  r.queue.drop_host(42);
  ASSERT_EQ(r.queue.queued().size(), 1u);
  EXPECT_EQ(r.queue.queued()[0].request_id, 7u);

  // An asker that left is skipped when its turn comes.
  r.gone.insert(3);
  r.ask({K::Terminal, 1, 0}, 8);
  // One attempt passes over request 7, left from the host check with key 3, and shows request 8.
  ASSERT_TRUE(r.queue.try_show());
  EXPECT_EQ(r.shown.back(), 8u);
}

}  // namespace
}  // namespace korvane::workspace

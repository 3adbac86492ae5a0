// The forward manager's states over scripted workers: each fake worker hands its two
// channel ends to the test, which plays the worker's events and reads its commands.
#include "forward/manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "forward/errors.h"
#include "forward/testing/failure_text.h"
#include "forward/testing/ui_queue_fixture.h"
#include "i18n/lookup.h"

namespace korvane::forward {
namespace {

using namespace std::chrono_literals;
using testing::UiQueue;

// Shared by the test and the worker's own thread: the thread sleeps on the release promise while
// the test uses the channel ends from outside.
struct FakeWorker {
  CommandReceiver commands;
  EventSender events;
  std::promise<void> release;
  bool released = false;
  void send(WorkerEvent e) { events.send(std::move(e)); }
  // The worker's end: its final event, if any, then the thread returns.
  void end(std::optional<WorkerEvent> last) {
    if (last) events.send(std::move(*last));
    // Must follow the final event. The sender lives in this shared object, not in the thread's
    // frame, so the returning thread would not close the channel; emptying it here does, and that
    // is how the manager sees an end without a final event.
    events = {};
    // A promise can be set once and throws on a second try. The flag lets release_all() call end()
    // again on workers that a test already ended.
    if (!released) release.set_value();
    released = true;
  }
  // Reads without waiting and discards what it passes, up to and including the first Stop. A
  // second call therefore returns false unless another Stop was sent.
  bool got_stop() {
    while (auto c = commands.try_recv())
      if (std::holds_alternative<command::Stop>(*c)) return true;
    return false;
  }
};

// The test's thread and the worker threads meet here, so the started workers are guarded by the
// mutex. The members are mutable because make_run is const.
class FakeLauncher : public ForwardLauncher {
 public:
  WorkerBody make_run(const hosts::Forward& forward, const ssh::ConnectPlan&) const override {
    std::lock_guard lock(mutex_);
    // Stores a copy of the record as it was at this start, so a later edit of the data shows only
    // in the next entry.
    runs.push_back(forward);
    return [this](CommandReceiver commands, EventSender events) {
      auto worker = std::make_shared<FakeWorker>();
      worker->commands = std::move(commands);
      worker->events = std::move(events);
      auto done = worker->release.get_future();
      {
        std::lock_guard held(mutex_);
        started_.push_back(worker);
        ready_.notify_all();
      }
      // Holds the thread open like a running forward. It reads no commands, so a Stop alone does
      // not end it; the test has to call end().
      done.wait();
    };
  }
  std::shared_ptr<FakeWorker> next() {
    std::unique_lock lock(mutex_);
    // The worker's thread may publish itself before or after this call; the predicate covers both.
    // After 5 s without a new worker the result is null, which the tests assert on.
    ready_.wait_for(lock, 5s, [&] { return taken_ < started_.size(); });
    if (taken_ == started_.size()) return nullptr;
    // Hands out each worker once, in the order they started. A test that starts one without taking
    // it gets that one on its next call.
    return started_[taken_++];
  }
  void release_all() {
    std::lock_guard lock(mutex_);
    for (auto& w : started_) w->end(std::nullopt);
  }
  mutable std::vector<hosts::Forward> runs;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable ready_;
  mutable std::vector<std::shared_ptr<FakeWorker>> started_;
  mutable std::size_t taken_ = 0;
};

// Both forwards go through host 7: forward 1 listens on 8001 without auto-start, forward 2 on 8002
// with it.
hosts::HostData two_forwards() {
  hosts::HostData data;
  hosts::Host host;
  host.id = 7;
  host.address = "127.0.0.1";
  data.hosts.push_back(host);
  for (hosts::Id id : {1, 2}) {
    hosts::Forward f;
    f.id = id;
    f.host_id = 7;
    f.bind_host = "127.0.0.1";
    f.bind_port = static_cast<std::uint16_t>(8000 + id);
    f.target = hosts::ForwardTarget{"db.internal", 5432};
    f.auto_start = id == 2;
    data.forwards.push_back(f);
  }
  return data;
}

class Manager : public ::testing::Test {
 protected:
  ~Manager() override {
    // Comes before the reset because these workers ignore Stop: otherwise the manager's destructor
    // would use up its 3 s waiting for threads that still sleep.
    launcher->release_all();
    manager.reset();
  }
  // Runs the UI queue until the manager took what was sent.
  void pump() { ui.run(); }
  std::vector<ManagerEvent> take_events() { return std::exchange(events, {}); }
  // Empties the whole event list, including events of other forwards and other kinds, so anything
  // else to be checked must be taken first.
  int changes_of(hosts::Id id) {
    int n = 0;
    for (const auto& e : take_events())
      if (const auto* c = std::get_if<manager_event::Changed>(&e)) n += c->forward_id == id;
    return n;
  }
  std::shared_ptr<FakeWorker> started(hosts::Id id) {
    manager->start_forward(id);
    return launcher->next();
  }

  i18n::ThreadLocaleOverride english{i18n::Locale::En};
  hosts::HostData data = two_forwards();
  UiQueue ui;
  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
  std::vector<ManagerEvent> events;
  // Declared last because its initializer uses the data, launcher, queue and event list above, and
  // members are built in declaration order. Destruction runs the other way, so the manager goes
  // before what it refers to.
  std::unique_ptr<ForwardManager> manager = [this] {
    auto m =
        std::make_unique<ForwardManager>([this]() -> const hosts::HostData& { return data; }, launcher, ui.poster());
    m->on_event([this](const ManagerEvent& e) { events.push_back(e); });
    return m;
  }();
};

TEST_F(Manager, StatusFollowsTheWorkersEventsAndABurstWakesOnce) {
  auto w = started(1);
  ASSERT_TRUE(w);
  EXPECT_EQ(manager->status(1), ForwardStatus(status::Connecting{}));
  EXPECT_EQ(changes_of(1), 1);
  EXPECT_EQ(ui.posted(), 0);  // nothing sent, nothing woken

  w->send(event::Running{});
  w->send(event::Running{});
  w->send(event::Connections{3});
  w->send(event::Notice{"a client went away"});
  EXPECT_EQ(ui.posted(), 1);
  pump();
  // Running sets the count to 0 and Connections then raises it to 3, all within one drain.
  EXPECT_EQ(manager->status(1), ForwardStatus(status::Running{3}));
  EXPECT_EQ(changes_of(1), 1);  // the second Running changed nothing
  ASSERT_TRUE(manager->notice(1));
  EXPECT_EQ(*manager->notice(1), "a client went away");
  EXPECT_EQ(manager->active_count(), 1u);

  w->send(event::Reconnecting{2, 3});
  pump();
  EXPECT_EQ(status_text(manager->status(1)), "Connection lost, reconnecting (2/3)");
  w->send(event::Connections{5});  // not running: ignored
  pump();
  EXPECT_EQ(manager->status(1), ForwardStatus(status::Reconnecting{2, 3}));
}

TEST_F(Manager, AFailureIsKeptOnlyWhenNoStopWasAsked) {
  auto w = started(1);
  take_events();
  w->end(event::Failed{testing::failure_text("The connection to the server was lost")});
  pump();
  EXPECT_EQ(status_text(manager->status(1)), "Stopped: The connection to the server was lost");
  const auto all = take_events();
  ASSERT_FALSE(all.empty());
  // The failure is expected ahead of any other event of the same end. The channel also closes
  // here, but the reason the worker sent wins over the general text for a worker that vanished.
  const auto* failed = std::get_if<manager_event::Failed>(&all.front());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->forward_id, 1);

  // A stop clears the kept failure, with or without a worker.
  manager->stop_forward(1);
  EXPECT_EQ(manager->status(1), ForwardStatus(status::Stopped{}));
  EXPECT_EQ(changes_of(1), 1);

  auto again = started(1);
  manager->stop_forward(1);
  // No pump is needed: the command goes straight into the worker's channel. The status already
  // reads Stopped on the next line although the thread lives on until end().
  EXPECT_TRUE(again->got_stop());
  EXPECT_EQ(manager->status(1), ForwardStatus(status::Stopped{}));
  EXPECT_EQ(manager->active_count(), 0u);
  again->end(event::Failed{testing::failure_text("late")});
  pump();
  EXPECT_EQ(manager->status(1), ForwardStatus(status::Stopped{}));
  for (const auto& e : take_events()) EXPECT_FALSE(std::holds_alternative<manager_event::Failed>(e));
}

TEST_F(Manager, AWorkerThatEndsWithoutItsFinalEventFails) {
  auto w = started(1);
  // Only the closed channel tells the manager about this end, so it has to supply the reason
  // itself.
  w->end(std::nullopt);
  pump();
  EXPECT_EQ(status_text(manager->status(1)), "Stopped: The port forward stopped unexpectedly");
}

TEST_F(Manager, StartAndRestartByPhase) {
  auto first = started(1);
  take_events();
  manager->start_forward(1);    // live: nothing
  manager->restart_forward(2);  // no worker: nothing
  EXPECT_TRUE(take_events().empty());

  manager->stop_forward(1);
  manager->restart_forward(1);  // stopping stays stopping
  EXPECT_EQ(manager->status(1), ForwardStatus(status::Stopped{}));
  manager->start_forward(1);  // stopping becomes a restart
  // The old worker has not ended yet, but the forward already shows as Connecting and counts as
  // active, since a new run is due.
  EXPECT_EQ(manager->status(1), ForwardStatus(status::Connecting{}));
  EXPECT_EQ(manager->active_count(), 1u);
  const auto before = manager->live_generation(1);
  EXPECT_FALSE(before);  // not live while restarting

  data.forwards[0].bind_port = 9001;  // the restart reads the record again
  // The replacement is launched only once the old worker's end has been drained, so the port
  // edited just above is the one it gets.
  first->end(event::Stopped{});
  pump();
  auto second = launcher->next();
  ASSERT_TRUE(second);
  // Two runs in all: the start while live, the restart without a worker and the restart while
  // stopping launched nothing.
  ASSERT_EQ(launcher->runs.size(), 2u);
  EXPECT_EQ(launcher->runs[1].bind_port, 9001);
  // Generations count up from 1 across starts, so the first worker had 1 and its replacement has
  // 2.
  EXPECT_EQ(manager->live_generation(1), 2u);
}

TEST_F(Manager, AnEditedForwardRestartsAndADeletedOneStopsWithoutFailure) {
  auto w = started(1);
  manager->endpoints_changed(1);
  EXPECT_TRUE(w->got_stop());
  w->end(event::Stopped{});
  pump();
  auto restarted = launcher->next();
  ASSERT_TRUE(restarted);

  // The record must be gone before prune(), which stops the forwards it no longer finds in the
  // data.
  data.forwards.erase(data.forwards.begin());
  manager->prune();
  EXPECT_TRUE(restarted->got_stop());
  EXPECT_EQ(manager->status(1), ForwardStatus(status::Stopped{}));
  restarted->end(event::Failed{testing::failure_text("The connection to the server was lost")});
  pump();
  EXPECT_EQ(manager->status(1), ForwardStatus(status::Stopped{}));
  EXPECT_EQ(manager->active_count(), 0u);
}

TEST_F(Manager, QuestionsCarryTheirGenerationAndOldAnswersAreDropped) {
  auto w = started(1);
  take_events();
  w->send(event::Prompt{ssh::UnknownHostKey{}, 42});
  pump();
  const auto all = take_events();
  // A question leaves the status alone, so it arrives without a Changed beside it.
  ASSERT_EQ(all.size(), 1u);
  const auto& prompt = std::get<manager_event::Prompt>(all[0]);
  EXPECT_EQ(prompt.request_id, 42u);
  EXPECT_EQ(prompt.host_id, 7);
  EXPECT_EQ(prompt.generation, 1u);

  manager->answer_prompt(1, 99, 42, ssh::PromptAnswer::trust());  // another run's answer
  // An answer is passed on only if its generation matches the live worker's, here 1. The request
  // id 42 was right, so the 99 alone made the manager drop it.
  EXPECT_FALSE(w->commands.try_recv());
  manager->answer_prompt(1, 1, 42, ssh::PromptAnswer::trust());
  auto reply = w->commands.try_recv();
  ASSERT_TRUE(reply);
  EXPECT_EQ(std::get<command::Reply>(*reply).id, 42u);

  manager->stop_forward(1);
  w->send(event::Prompt{ssh::UnknownHostKey{}, 43});  // while stopping: never shown
  pump();
  for (const auto& e : take_events()) EXPECT_FALSE(std::holds_alternative<manager_event::Prompt>(e));
}

TEST_F(Manager, AStartWithoutItsSshHostSaysSo) {
  data.hosts[0].protocol = hosts::ProtocolTelnet{};
  manager->start_forward(1);
  EXPECT_EQ(status_text(manager->status(1)),
            "Stopped: The host this forward goes through no longer exists or isn’t an SSH host");
  data.hosts.clear();
  manager->start_forward(2);
  EXPECT_TRUE(std::holds_alternative<status::Failed>(manager->status(2)));
  manager->start_forward(5);  // no such forward: nothing to show it on
  EXPECT_EQ(manager->status(5), ForwardStatus(status::Stopped{}));
  // The host is checked before the launcher is asked for a body, so a failed start creates no
  // worker.
  EXPECT_TRUE(launcher->runs.empty());
}

TEST_F(Manager, AutoStartStartsTheMarkedForwardsOnly) {
  manager->start_auto_forwards();
  ASSERT_TRUE(launcher->next());
  ASSERT_EQ(launcher->runs.size(), 1u);
  EXPECT_EQ(launcher->runs[0].id, 2);
}

TEST(ForwardManagerEnd, StopsAndJoinsItsWorkers) {
  struct StopsOnCommand : ForwardLauncher {
    WorkerBody make_run(const hosts::Forward&, const ssh::ConnectPlan&) const override {
      return [this](CommandReceiver commands, EventSender events) {
        events.send(event::Running{});
        // Blocks until a command arrives and leaves on Stop, or when the channel has nothing more
        // to give.
        while (auto c = commands.recv())
          if (std::holds_alternative<command::Stop>(*c)) break;
        events.send(event::Stopped{});
        // Set as the last step, so finding it true right after the manager's scope shows that the
        // destructor waited for the body to finish.
        ended = true;
      };
    }
    // Written on the worker's thread and read on the test's, hence atomic; mutable because the
    // body captures a const this.
    mutable std::atomic<bool> ended{false};
  };
  auto launcher = std::make_shared<StopsOnCommand>();
  hosts::HostData data = two_forwards();
  UiQueue ui;
  {
    ForwardManager manager([&]() -> const hosts::HostData& { return data; }, launcher, ui.poster());
    manager.start_forward(1);
  }
  EXPECT_TRUE(launcher->ended);
  ui.run();  // the late wake-up finds no manager
}

TEST(ForwardStatusText, CountsFollowTheLanguagesPluralRules) {
  struct Case {
    i18n::Locale locale;
    ForwardStatus status;
    std::string text;
  };
  const Case cases[] = {
      {i18n::Locale::En, status::Running{0}, "Running"},
      {i18n::Locale::En, status::Running{1}, "Running, 1 connection"},
      {i18n::Locale::En, status::Running{2}, "Running, 2 connections"},
      {i18n::Locale::En, status::Stopped{}, "Stopped"},
      {i18n::Locale::En, status::Connecting{}, "Connecting"},
  };
  for (const auto& c : cases) {
    // status_text reads the calling thread's language, so the override has to be in place before
    // the call.
    i18n::ThreadLocaleOverride locale(c.locale);
    EXPECT_EQ(status_text(c.status), c.text);
  }
  // Without a ".one" text, one connection takes the ".other" form.
  for (auto locale : {i18n::Locale::Ja, i18n::Locale::ZhCn}) {
    i18n::ThreadLocaleOverride in(locale);
    const auto other = forward_text("forward.status.running_with.other", {{"count", "1"}});
    EXPECT_EQ(status_text(status::Running{1}), other);
    // Equality alone would also hold if both texts lacked the number; this makes sure the count
    // was filled in.
    EXPECT_NE(other.find('1'), std::string::npos);
  }
}

}  // namespace
}  // namespace korvane::forward

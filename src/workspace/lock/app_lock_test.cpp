// The lock's record, its states while it is read, checked and shut, the idle rule on boot
// time, input that comes too late, and the alarm.
#include "workspace/lock/app_lock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <time.h>

#include "i18n/i18n.h"
#include "settings/store.h"
#include "workspace/lock/app_lock_binding.h"
#include "workspace/services/connection_questions.h"

namespace korvane::workspace {
namespace {

using namespace std::chrono_literals;

bool process_until(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

base::SecretString record_for(std::string_view password) {
  auto verifier = make_app_lock_verifier(base::SecretString(password));
  EXPECT_TRUE(verifier);
  return write_app_lock_record({*verifier});
}

// A keychain whose "app-lock" entry gives `entry` (or the failure), counting the reads.
struct FakeKeychain {
  std::expected<std::optional<base::SecretString>, AppLockReadFailure> entry = std::nullopt;
  std::shared_ptr<int> reads = std::make_shared<int>(0);
  AppLockKeychain access() const {
    return {[entry = entry, reads = reads] {
              ++*reads;
              return entry;
            },
            [](const base::SecretString&) -> std::expected<void, std::string> { return {}; }};
  }
};

std::shared_ptr<AppLock> loaded(const FakeKeychain& keychain) {
  auto lock = AppLock::create(keychain.access());
  lock->begin_load();
  EXPECT_TRUE(lock->state().loading && lock->state().locked && lock->state().busy);
  EXPECT_TRUE(process_until([&] { return !lock->state().loading; }));
  return lock;
}

TEST(AppLockRecord, ReadsWhatItWritesAndRefusesWhatCouldNeverOpen) {
  auto verifier = make_app_lock_verifier(base::SecretString("correct horse"));
  ASSERT_TRUE(verifier);
  EXPECT_NE(*verifier, *make_app_lock_verifier(base::SecretString("correct horse"))) << "a fresh salt each time";
  EXPECT_EQ(verifier->find("correct"), std::string::npos);
  auto record = parse_app_lock_record(write_app_lock_record({*verifier}).view());
  ASSERT_TRUE(record);
  EXPECT_TRUE(verify_app_lock_password(*record, base::SecretString("correct horse")));
  EXPECT_FALSE(verify_app_lock_password(*record, base::SecretString("correct hors")));
  EXPECT_FALSE(verify_app_lock_password(*record, base::SecretString()));
  EXPECT_FALSE(verify_app_lock_password(AppLockRecord{}, base::SecretString("")));

  struct Case {
    std::string text;
    std::optional<AppLockRecordError> error;
    bool enabled;
  };
  const Case cases[] = {
      {"", std::nullopt, false},
      {R"({"version":1})", std::nullopt, false},
      {R"({"version":1,"verifier":null})", std::nullopt, false},
      {R"({"version":2,"verifier":"x"})", AppLockRecordError::UnknownVersion, false},
      {R"({"verifier":"$argon2id$"})", AppLockRecordError::Damaged, false},
      {R"({"version":1,"verifier":"plain password"})", AppLockRecordError::Damaged, false},
      {R"({"version":1,"verifier":7})", AppLockRecordError::Damaged, false},
      {"not json", AppLockRecordError::Damaged, false},
  };
  for (const auto& c : cases) {
    auto parsed = parse_app_lock_record(c.text);
    if (c.error) {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error(), *c.error) << c.text;
    } else {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(parsed->enabled(), c.enabled) << c.text;
    }
  }
}

TEST(AppLock, OpensWithoutARecordAndWithoutAnyKeychain) {
  FakeKeychain none;
  auto lock = loaded(none);
  EXPECT_FALSE(lock->state().locked);
  EXPECT_FALSE(lock->state().applies());
  EXPECT_TRUE(lock->last_activity());
  lock->lock();
  EXPECT_FALSE(lock->state().locked) << "nothing to unlock with";

  FakeKeychain missing;
  missing.entry = std::unexpected(AppLockReadFailure{"no keychain", true});
  EXPECT_FALSE(loaded(missing)->state().locked);
}

TEST(AppLock, AWrongPasswordKeepsItShutAndTheRightOneOpensIt) {
  i18n::set_locale("en");
  FakeKeychain keychain;
  keychain.entry = std::optional(record_for("open sesame"));
  auto lock = loaded(keychain);
  ASSERT_TRUE(lock->state().locked);
  EXPECT_TRUE(lock->state().enabled);
  EXPECT_FALSE(lock->last_activity()) << "no activity is counted while locked";
  lock->stamp_activity();
  EXPECT_FALSE(lock->last_activity());

  lock->unlock(base::SecretString("open sesam"));
  EXPECT_TRUE(lock->state().busy);
  lock->unlock(base::SecretString("open sesame"));  // ignored: a check is running
  ASSERT_TRUE(process_until([&] { return !lock->state().busy; }));
  EXPECT_TRUE(lock->state().locked);
  EXPECT_EQ(lock->state().unlock_error, "The app lock password is incorrect. Try again.");

  lock->unlock(base::SecretString("open sesame"));
  ASSERT_TRUE(process_until([&] { return !lock->state().busy; }));
  EXPECT_FALSE(lock->state().locked);
  EXPECT_FALSE(lock->state().unlock_error);
  EXPECT_TRUE(lock->last_activity());

  lock->lock();
  EXPECT_TRUE(lock->state().locked);
}

TEST(AppLock, AFailedReadStaysShutUntilARetryReadsTheRecord) {
  i18n::set_locale("en");
  FakeKeychain failing;
  failing.entry = std::unexpected(AppLockReadFailure{"the system keychain is locked or denied access", false});
  auto lock = loaded(failing);
  EXPECT_TRUE(lock->state().locked);
  EXPECT_TRUE(lock->state().applies());
  EXPECT_EQ(lock->state().load_error, "the system keychain is locked or denied access");
  lock->unlock(base::SecretString(""));
  EXPECT_FALSE(lock->state().busy) << "no password opens a lock whose record is unknown";

  FakeKeychain damaged;
  damaged.entry = std::optional(base::SecretString(R"({"version":1,"verifier":"x"})"));
  auto shut = loaded(damaged);
  EXPECT_TRUE(shut->state().locked);
  EXPECT_EQ(shut->state().load_error, "the app lock record in the system keychain is damaged");
}

TEST(AppLock, TheIdleCheckCountsWholeMinutesOfAnOpenLock) {
  const auto t0 = AppLock::Clock::now();
  AppLockState open;
  open.enabled = true;
  open.loading = false;
  open.locked = false;
  open.busy = false;
  AppLockState off = open;
  off.enabled = false;
  AppLockState busy = open;
  busy.busy = true;
  AppLockState shut = open;
  shut.locked = true;
  struct Case {
    const char* name;
    std::uint32_t minutes;
    AppLockState state;
    std::optional<AppLock::Clock::time_point> last;
    AppLock::Clock::time_point now;
    bool due;
  };
  const Case cases[] = {
      {"5 minutes reached", 5, open, t0, t0 + 300s, true},
      {"a second short", 5, open, t0, t0 + 299s + 999ms, false},
      {"0 never locks", 0, open, t0, t0 + 100h, false},
      {"no password", 5, off, t0, t0 + 1h, false},
      {"busy", 5, busy, t0, t0 + 1h, false},
      {"already locked", 5, shut, t0, t0 + 1h, false},
      {"no activity yet", 5, open, std::nullopt, t0 + 1h, false},
      {"a clock that reads earlier", 1, open, t0, t0 - 1h, false},
      // Six minutes of boot time of which five asleep: the monotonic clock saw one.
      {"asleep past the limit", 5, open, t0, t0 + 6min, true},
  };
  for (const auto& c : cases) EXPECT_EQ(idle_lock_due(c.minutes, c.state, c.last, c.now), c.due) << c.name;
}

// The idle time is boot time: it goes on while the machine sleeps.
TEST(AppLock, ItsClockIsBootTimeWhichIncludesSleep) {
  timespec monotonic{}, boot{};
  clock_gettime(CLOCK_MONOTONIC, &monotonic);
  const auto ours = AppLock::Clock::now().time_since_epoch();
  clock_gettime(CLOCK_BOOTTIME, &boot);
  const auto seconds = [](const timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  EXPECT_GE(ours, seconds(monotonic));
  EXPECT_LE(ours, seconds(boot));
}

// A shut lock with a password and a five-minute idle time, joined by a window's binding.
struct IdleBinding {
  static settings::AppSettings five_minutes() {
    settings::AppSettings record;
    record.app_lock_idle_minutes = 5;
    return record;
  }
  std::shared_ptr<AppLock> lock = [] {
    FakeKeychain keychain;
    keychain.entry = std::optional(record_for("open sesame"));
    return loaded(keychain);
  }();
  QWidget window;
  ConnectionQuestions questions{&window};
  std::shared_ptr<settings::SettingsStore> store =
      std::make_shared<settings::SettingsStore>(five_minutes(), std::nullopt);
  AppLockBinding binding{store, questions};

  bool open() {
    lock->unlock(base::SecretString("open sesame"));
    return process_until([&] { return !lock->state().busy; }) && !lock->state().locked;
  }
};

// An open lock whose idle time has run out: the next input locks rather than starting the
// idle time again, and is kept from the workspace; input in time only moves the time on.
TEST(AppLockBinding, InputAfterTheIdleTimeRanOutLocks) {
  IdleBinding idle;
  auto& lock = idle.lock;
  idle.binding.join(lock);
  ASSERT_TRUE(idle.open());
  const auto now = AppLock::Clock::now();

  lock->restart_idle(now - 4min);
  EXPECT_FALSE(lock->stamp_activity(now));
  EXPECT_EQ(lock->last_activity(), now);

  lock->restart_idle(now - 6min);
  EXPECT_TRUE(lock->stamp_activity(now)) << "the input goes no further";
  EXPECT_TRUE(lock->state().locked);
  EXPECT_EQ(lock->last_activity(), now - 6min) << "the idle time was not started again";
}

// The alarm on boot time rings once, after its time; a new time replaces the old one and
// a stopped alarm stays quiet.
TEST(BootAlarm, RingsOnceAfterItsTime) {
  int rings = 0;
  BootAlarm alarm([&] { ++rings; });
  alarm.start(10s);
  alarm.start(50ms);
  EXPECT_TRUE(alarm.active());
  const auto started = AppLock::Clock::now();
  ASSERT_TRUE(process_until([&] { return rings > 0; }));
  EXPECT_GE(AppLock::Clock::now() - started, 50ms);
  EXPECT_FALSE(alarm.active());
  alarm.start(0ms);
  alarm.stop();
  QElapsedTimer quiet;
  quiet.start();
  while (quiet.elapsed() < 150) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(rings, 1);
}

// The window's side of the lock on its own: questions wait while it is locked, what
// waited opens once it opens, and the lock step waits for the explorers' say.
TEST(AppLockBinding, HoldsQuestionsWhileLockedAndOpensWhatWaitedWhenItOpens) {
  i18n::set_locale("en");
  FakeKeychain keychain;
  keychain.entry = std::optional(record_for("open sesame"));
  auto lock = loaded(keychain);
  ASSERT_TRUE(lock->state().locked);
  QWidget window;
  ConnectionQuestions questions(&window);
  questions.blocked = [] { return false; };
  AppLockBinding binding(std::make_shared<settings::SettingsStore>(settings::AppSettings{}, std::nullopt), questions);
  EXPECT_FALSE(binding.locked()) << "no lock joined yet";
  int changes = 0, opened = 0;
  binding.on_changed = [&] { ++changes; };
  binding.on_opened = [&] { ++opened; };
  binding.join(lock);
  EXPECT_TRUE(binding.locked());
  EXPECT_TRUE(questions.blocked());

  lock->unlock(base::SecretString("open sesame"));
  ASSERT_TRUE(process_until([&] { return !lock->state().busy; }));
  EXPECT_FALSE(binding.locked());
  EXPECT_FALSE(questions.blocked());
  EXPECT_GT(changes, 0);
  EXPECT_GE(opened, 1);

  bool may_lock = false;
  int asked = 0;
  binding.prepare_lock = [&](bool applies, bool busy) {
    ++asked;
    EXPECT_TRUE(applies);
    EXPECT_FALSE(busy);
    return may_lock;
  };
  binding.lock_app();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(binding.locked()) << "held back";
  may_lock = true;
  binding.lock_app();
  EXPECT_TRUE(binding.locked());
  EXPECT_TRUE(questions.blocked());
}

// The idle check is due when the idle time could run out, and not at all while no idle
// lock can come: an idle window wakes for nothing else.
TEST(AppLockBinding, IdleCheckFallsWhenTheIdleTimeCouldRunOut) {
  IdleBinding idle;
  auto& lock = idle.lock;
  auto& binding = idle.binding;
  EXPECT_FALSE(binding.next_idle_check()) << "no lock joined";
  binding.join(lock);
  EXPECT_FALSE(binding.next_idle_check()) << "locked already";
  ASSERT_TRUE(idle.open());
  auto wait = binding.next_idle_check();
  ASSERT_TRUE(wait);
  EXPECT_GT(*wait, std::chrono::minutes(4));
  EXPECT_LE(*wait, std::chrono::minutes(5));
  // Input a minute ago: the check comes a minute sooner.
  lock->stamp_activity(AppLock::Clock::now() - std::chrono::minutes(1));
  EXPECT_LE(*binding.next_idle_check(), std::chrono::minutes(4));
  settings::update_settings(*idle.store, [](settings::AppSettings& s) { s.app_lock_idle_minutes = 0; });
  EXPECT_FALSE(binding.next_idle_check()) << "no idle time set";
}

}  // namespace
}  // namespace korvane::workspace

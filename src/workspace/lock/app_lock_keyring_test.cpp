// Turning the lock on, changing its password and turning it off, on a real gnome-keyring
// behind a private session bus; each restart is a new lock that reads the entry again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "i18n/i18n.h"
#include "testsupport/keyring.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "workspace/lock/app_lock.h"

namespace korvane::workspace {
namespace {

bool process_until(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The data folder of every start in this program, where the lock keeps its marker.
const std::filesystem::path& data_dir() {
  static testsupport::TempDir dir("korvane-app-lock-data");
  return dir.path();
}

std::shared_ptr<AppLock> started(const std::filesystem::path& data = data_dir()) {
  auto lock = AppLock::create(system_app_lock_keychain(data));
  lock->begin_load();
  EXPECT_TRUE(process_until([&] { return !lock->state().loading; }));
  return lock;
}

// Submits and waits; the outcome is "" for a success, the refusal or failure text otherwise.
std::string request(AppLock& lock, PasswordFormMode mode, std::string_view current, std::string_view next) {
  std::optional<std::optional<std::string>> outcome;
  auto refused = lock.submit_password_request(mode, base::SecretString(current), base::SecretString(next),
                                              [&](std::optional<std::string> error) { outcome = std::move(error); });
  if (refused) return *refused;
  EXPECT_TRUE(lock.state().busy);
  EXPECT_TRUE(process_until([&] { return outcome.has_value(); }));
  EXPECT_FALSE(lock.state().busy);
  return outcome && *outcome ? **outcome : std::string();
}

void unlock(AppLock& lock, std::string_view password) {
  lock.unlock(base::SecretString(password));
  ASSERT_TRUE(process_until([&] { return !lock.state().busy; }));
}

// Run by the test below in a process of its own, with no Secret Service on its bus.
TEST(AppLockKeyringAway, ALockThatIsOnStaysShut) {
  const char* data = std::getenv("KORVANE_TEST_APP_LOCK_DATA");
  if (!data) GTEST_SKIP() << "started by EnableChangeAndDisableSurviveARestart";
  i18n::set_locale("en");
  auto lock = started(data);
  EXPECT_TRUE(lock->state().locked);
  EXPECT_FALSE(lock->state().enabled);
  ASSERT_TRUE(lock->state().load_error);
  EXPECT_TRUE(lock->state().load_error->starts_with("reading application lock from keychain: "))
      << *lock->state().load_error;
  lock->unlock(base::SecretString("密码密码密码密码"));
  EXPECT_FALSE(lock->state().busy) << "no password opens a lock whose record is unknown";
  EXPECT_TRUE(lock->state().locked);
}

// First: the private bus of the next test ends the program when it goes.
TEST(AppLockKeyring, AFailedSaveKeepsThePreviousRecord) {
  i18n::set_locale("en");
  AppLockKeychain refusing;
  refusing.read = []() -> std::expected<std::optional<base::SecretString>, AppLockReadFailure> { return std::nullopt; };
  refusing.write = [](const base::SecretString&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("the keychain is read-only"));
  };
  auto lock = AppLock::create(refusing);
  lock->begin_load();
  ASSERT_TRUE(process_until([&] { return !lock->state().loading; }));
  EXPECT_EQ(request(*lock, PasswordFormMode::Enable, "", "abcdefgh"),
            "Could not save app lock. Its previous settings are unchanged: the keychain is read-only");
  EXPECT_FALSE(lock->state().enabled);
  EXPECT_FALSE(lock->state().locked);
}

TEST(AppLockKeyring, EnableChangeAndDisableSurviveARestart) {
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  i18n::set_locale("en");
  const std::string too_short = "Use at least 8 characters for the password.";
  const std::string unavailable = "App lock cannot be changed right now. Try again later.";

  auto lock = started();
  ASSERT_FALSE(lock->state().locked);
  ASSERT_FALSE(lock->state().enabled);
  EXPECT_EQ(request(*lock, PasswordFormMode::Change, "x", "abcdefgh"), unavailable) << "nothing to change";
  EXPECT_EQ(request(*lock, PasswordFormMode::Disable, "x", ""), unavailable);
  // Scalar values count, not bytes: seven CJK characters are 21 bytes and still too short.
  EXPECT_EQ(request(*lock, PasswordFormMode::Enable, "", "abcdefg"), too_short);
  EXPECT_EQ(request(*lock, PasswordFormMode::Enable, "", "密码密码密码密"), too_short);
  EXPECT_FALSE(lock->state().busy) << "a refusal starts nothing";

  // While the hash runs the UI thread keeps turning: a 5 ms timer goes on firing.
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(5);
  std::optional<std::optional<std::string>> enabled;
  ASSERT_FALSE(lock->submit_password_request(PasswordFormMode::Enable, {}, base::SecretString("密码密码密码密码"),
                                             [&](std::optional<std::string> error) { enabled = std::move(error); }));
  EXPECT_EQ(request(*lock, PasswordFormMode::Enable, "", "abcdefgh"), unavailable) << "one request at a time";
  lock->lock();
  EXPECT_FALSE(lock->state().locked) << "no lock while a request runs";
  ASSERT_TRUE(process_until([&] { return enabled.has_value(); }));
  ticker.stop();
  EXPECT_EQ(*enabled, std::nullopt);
  EXPECT_GT(ticks, 2) << "the hash ran on the UI thread";
  EXPECT_TRUE(lock->state().enabled);
  EXPECT_FALSE(lock->state().locked) << "turning the lock on keeps the app open";
  EXPECT_TRUE(lock->last_activity());

  lock = started();
  ASSERT_TRUE(lock->state().enabled);
  ASSERT_TRUE(lock->state().locked) << "the next start reads the lock on";
  // A start whose session bus is gone (libsecret keeps its first bus for the process, so
  // it is another process): the lock that is on stays shut and says why.
  const auto hidden =
      testsupport::run({"/proc/self/exe", "--gtest_filter=AppLockKeyringAway.*"}, std::chrono::seconds(60),
                       {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (data_dir() / "no-bus").string(),
                        "KORVANE_TEST_APP_LOCK_DATA=" + data_dir().string()});
  EXPECT_EQ(hidden.exit_code, 0) << hidden.output;
  EXPECT_NE(hidden.output.find("[       OK ] AppLockKeyringAway.ALockThatIsOnStaysShut"), std::string::npos)
      << hidden.output;
  EXPECT_EQ(request(*lock, PasswordFormMode::Change, "密码密码密码密码", "new password"), unavailable)
      << "no change behind the lock";
  unlock(*lock, "密码密码密码密码");
  ASSERT_FALSE(lock->state().locked);
  EXPECT_EQ(request(*lock, PasswordFormMode::Enable, "", "abcdefgh"), unavailable) << "already on";
  EXPECT_EQ(request(*lock, PasswordFormMode::Change, "wrong one", "new password"),
            "The app lock password is incorrect. Try again.");
  EXPECT_TRUE(lock->state().enabled);
  EXPECT_EQ(request(*lock, PasswordFormMode::Change, "密码密码密码密码", "new password"), "");
  EXPECT_FALSE(lock->state().locked);

  lock = started();
  unlock(*lock, "密码密码密码密码");
  EXPECT_TRUE(lock->state().locked) << "the old password no longer opens it";
  unlock(*lock, "new password");
  ASSERT_FALSE(lock->state().locked);
  EXPECT_EQ(request(*lock, PasswordFormMode::Disable, "密码密码密码密码", ""),
            "The app lock password is incorrect. Try again.");
  EXPECT_EQ(request(*lock, PasswordFormMode::Disable, "new password", ""), "");
  EXPECT_FALSE(lock->state().enabled);
  EXPECT_FALSE(lock->state().applies());

  lock = started();
  EXPECT_FALSE(lock->state().enabled);
  EXPECT_FALSE(lock->state().locked) << "turned off for good";
}

}  // namespace
}  // namespace korvane::workspace

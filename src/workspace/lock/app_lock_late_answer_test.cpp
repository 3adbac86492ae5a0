// A keychain that answers the lock's read only after its wait ran out, while the user turns
// the lock on: a real gnome-keyring behind a private session bus, stopped and let go on.
#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/secure.h"
#include "i18n/i18n.h"
#include "testsupport/keyring.h"
#include "testsupport/temp_dir.h"
#include "workspace/lock/app_lock.h"
#include "workspace/lock/app_lock_record.h"
#include "workspace/services/keychain_entries.h"

namespace korvane::workspace {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& done) {
  return QTest::qWaitFor(done, 30000);
}

// One bus for the program: libsecret keeps the first it meets.
class AppLockLateAnswer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { keyring = new testsupport::PrivateKeyring(); }
  static void TearDownTestSuite() {
    delete keyring;
    keyring = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(keyring->ready());
    i18n::set_locale("en");
    // Turned on by a version that kept no marker: the keychain alone says it is on.
    auto verifier = make_app_lock_verifier(base::SecretString("old password"));
    ASSERT_TRUE(verifier);
    ASSERT_TRUE(write_app_lock_entry(write_app_lock_record({*verifier})));
  }
  void TearDown() override { keyring->resume(); }

  // A start whose read of the record is held until its short wait has run out: with no
  // marker the lock is taken as off, and the read is still out.
  std::shared_ptr<AppLock> started_while_the_keychain_hangs(const std::filesystem::path& data) {
    AppLockKeychain access = system_app_lock_keychain(data);
    access.patience = 300ms;
    auto lock = AppLock::create(std::move(access));
    keyring->pause();
    lock->begin_load();
    EXPECT_TRUE(eventually([&] { return !lock->state().loading; }));
    EXPECT_FALSE(lock->state().locked);
    EXPECT_FALSE(lock->state().enabled);
    return lock;
  }

  // Turns the lock on and lets the keychain go on while that runs; gives the outcome ("" for
  // a success).
  static std::string turn_on_and_resume(AppLock& lock, std::string_view password) {
    std::optional<std::optional<std::string>> outcome;
    const auto refused =
        lock.submit_password_request(PasswordFormMode::Enable, {}, base::SecretString(password),
                                     [&](std::optional<std::string> error) { outcome = std::move(error); });
    EXPECT_EQ(refused, std::nullopt);
    if (refused) return *refused;
    EXPECT_TRUE(lock.state().busy);
    keyring->resume();
    EXPECT_TRUE(eventually([&] { return outcome.has_value(); }));
    return outcome && *outcome ? **outcome : std::string();
  }

  static void unlock(AppLock& lock, std::string_view password) {
    lock.unlock(base::SecretString(password));
    ASSERT_TRUE(eventually([&] { return !lock.state().busy; }));
  }

  static testsupport::PrivateKeyring* keyring;
  testsupport::TempDir dir{"korvane-app-lock-late"};
};
testsupport::PrivateKeyring* AppLockLateAnswer::keyring = nullptr;

// The change is written after the read: the late answer (the old record) is older and
// changes nothing, now or at the next start.
TEST_F(AppLockLateAnswer, TheRecordJustWrittenWinsOverTheLateAnswer) {
  const auto data = dir.path() / "data";
  auto lock = started_while_the_keychain_hangs(data);
  ASSERT_EQ(turn_on_and_resume(*lock, "new password"), "");
  EXPECT_TRUE(lock->state().enabled);
  EXPECT_FALSE(lock->state().locked) << "turning the lock on keeps the app open";
  EXPECT_TRUE(std::filesystem::exists(data / "app-lock-on"));
  // Checking a password takes a while: the late answer has come by its end.
  lock->lock();
  unlock(*lock, "old password");
  EXPECT_TRUE(lock->state().locked) << "the old record came back in force";
  unlock(*lock, "new password");
  EXPECT_FALSE(lock->state().locked);

  auto entry = system_keychain_entries().read(kAppLockEntry);
  ASSERT_TRUE(entry && *entry);
  const auto record = parse_app_lock_record((**entry).view());
  ASSERT_TRUE(record && record->enabled());
  EXPECT_TRUE(verify_app_lock_password(*record, base::SecretString("new password")));

  auto next = AppLock::create(system_app_lock_keychain(data));
  next->begin_load();
  ASSERT_TRUE(eventually([&] { return !next->state().loading; }));
  ASSERT_TRUE(next->state().locked);
  unlock(*next, "old password");
  EXPECT_TRUE(next->state().locked);
  unlock(*next, "new password");
  EXPECT_FALSE(next->state().locked);
}

// The change fails (the marker cannot be written, so nothing is): the keychain still holds
// the lock that was on, and its late answer shuts the app.
TEST_F(AppLockLateAnswer, ALockThatWasOnShutsWhenTheChangeFails) {
  // The data folder's place is taken by a file: no marker can go there.
  const auto blocked = dir.path() / "blocked";
  std::ofstream(blocked) << "not a folder\n";
  auto lock = started_while_the_keychain_hangs(blocked / "data");
  const std::string failed = turn_on_and_resume(*lock, "new password");
  EXPECT_TRUE(failed.starts_with("Could not save app lock.")) << failed;
  ASSERT_TRUE(eventually([&] { return lock->state().locked; })) << "the late answer says the lock is on";
  EXPECT_TRUE(lock->state().enabled);
  EXPECT_FALSE(lock->state().load_error);
  unlock(*lock, "new password");
  EXPECT_TRUE(lock->state().locked) << "the failed change is not in force";
  unlock(*lock, "old password");
  EXPECT_FALSE(lock->state().locked);
}

// A change the keychain does not answer fails within the keychain's patience rather than
// keeping the lock busy, and what it reports holds once the keychain goes on: the old
// password stays in force, in the entry and in the lock.
TEST_F(AppLockLateAnswer, AChangeTheKeychainDoesNotAnswerFailsAndTheOldPasswordStays) {
  auto lock = AppLock::create(system_app_lock_keychain(dir.path() / "data"));
  lock->begin_load();
  ASSERT_TRUE(eventually([&] { return !lock->state().loading; }));
  unlock(*lock, "old password");
  ASSERT_FALSE(lock->state().locked);

  keyring->pause();
  std::optional<std::optional<std::string>> outcome;
  ASSERT_EQ(lock->submit_password_request(PasswordFormMode::Change, base::SecretString("old password"),
                                          base::SecretString("new password"),
                                          [&](std::optional<std::string> error) { outcome = std::move(error); }),
            std::nullopt);
  const bool answered = eventually([&] { return outcome.has_value(); });
  keyring->resume();
  ASSERT_TRUE(answered) << "the change waited on the keychain";
  EXPECT_EQ(outcome->value_or("saved"),
            "Could not save app lock. Its previous settings are unchanged: Couldn’t write the system keychain entry: "
            "the system keychain didn’t answer within 5 seconds");
  EXPECT_FALSE(lock->state().busy);

  lock->lock();
  unlock(*lock, "new password");
  EXPECT_TRUE(lock->state().locked) << "the failed change is not in force";
  unlock(*lock, "old password");
  EXPECT_FALSE(lock->state().locked);
  const auto entry = system_keychain_entries().read(kAppLockEntry);
  ASSERT_TRUE(entry && *entry);
  const auto record = parse_app_lock_record((**entry).view());
  ASSERT_TRUE(record && record->enabled());
  EXPECT_TRUE(verify_app_lock_password(*record, base::SecretString("old password")));
}

}  // namespace
}  // namespace korvane::workspace

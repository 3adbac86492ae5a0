// Named keychain entries on a real gnome-keyring behind a private session bus.
#include "workspace/services/keychain_entries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "i18n/i18n.h"
#include "keychain/secret_id.h"
#include "testsupport/keyring.h"

namespace korvane::workspace {
namespace {

TEST(KeychainEntries, TheAppLockEntryIsReadBackAndNeverWrittenIsNothing) {
  i18n::set_locale("en");
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  auto& entries = system_keychain_entries();
  auto none = entries.read("never-written");
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);

  ASSERT_TRUE(write_app_lock_entry(base::SecretString(R"({"version":1})")));
  auto record = system_keychain_entries().read(kAppLockEntry);
  ASSERT_TRUE(record && *record);
  EXPECT_EQ((**record).view(), R"({"version":1})");
  ASSERT_TRUE(write_app_lock_entry(base::SecretString("second")));
  EXPECT_EQ((**system_keychain_entries().read(kAppLockEntry)).view(), "second");
  // The record is not a saved secret of the hosts data, and no saved secret reads it.
  keychain::SecretServiceStore store;
  auto as_secret = store.get(keychain::SecretId::credential(kAppLockEntry));
  ASSERT_TRUE(as_secret);
  EXPECT_FALSE(*as_secret);
}

TEST(KeychainEntries, AKeychainThatCannotBeSetUpRefusesWithTheNoStoreTextUntilItComesBack) {
  i18n::set_locale("en");
  int set_ups = 0;
  bool up = false;
  KeychainEntries entries([&]() -> std::expected<void, keychain::KeychainFailure> {
    ++set_ups;
    if (up) return {};
    return std::unexpected(keychain::KeychainFailure{
        keychain::KeychainOperation::Open, keychain::keychain_error(keychain::KeychainError::Kind::NoAccess)});
  });
  const std::string expected = "Couldn’t open the system keychain entry: the system keychain isn’t available";
  EXPECT_EQ(entries.read(kAppLockEntry).error(), expected);
  EXPECT_EQ(entries.write(kAppLockEntry, base::SecretString("x")).error(), expected);
  EXPECT_EQ(set_ups, 2) << "a failed set-up is tried again on the next call";
  up = true;
  EXPECT_TRUE(entries.reachable()) << "a keychain that came back is found";
  EXPECT_TRUE(entries.reachable());
  EXPECT_EQ(set_ups, 3) << "once found, it is kept";
}

// A set-up that hangs on one thread (a keyring that starts slowly) holds a write on another
// no longer than the write's patience: the write fails as a keychain that did not answer.
TEST(KeychainEntries, AWriteWaitsForAnotherThreadsSetUpNoLongerThanItsPatience) {
  i18n::set_locale("en");
  std::mutex mutex;
  std::condition_variable changed;
  int set_ups = 0;
  bool released = false;
  KeychainEntries entries(
      [&]() -> std::expected<void, keychain::KeychainFailure> {
        std::unique_lock lock(mutex);
        // Only the first hangs, until the test ends it or half a minute has passed: a write
        // that waits behind it then returns, and the test fails instead of hanging.
        if (++set_ups == 1) {
          changed.notify_all();
          changed.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
        }
        return std::unexpected(keychain::KeychainFailure{
            keychain::KeychainOperation::Open, keychain::keychain_error(keychain::KeychainError::Kind::NoStore)});
      },
      std::chrono::seconds(1));
  std::atomic<bool> set_up_over = false;
  std::thread first([&] {
    (void)entries.reachable();
    set_up_over = true;
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return set_ups == 1; });
  }
  const auto written = entries.write(kAppLockEntry, base::SecretString("record"));
  const bool waited_for_it = set_up_over;
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  first.join();
  EXPECT_FALSE(waited_for_it) << "the write waited until the other set-up ended";
  EXPECT_EQ(written ? std::string("written") : written.error(),
            "Couldn’t write the system keychain entry: the system keychain didn’t answer within 1 seconds");
}

}  // namespace
}  // namespace korvane::workspace

// The keychain on a real gnome-keyring behind a private session bus while the keyring does
// not answer: the hosts data's calls on the UI thread, the app lock's entries at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/secure.h"
#include "i18n/i18n.h"
#include "keychain/credential_store.h"
#include "testsupport/keyring.h"
#include "testsupport/wait.h"
#include "ui/dispatcher.h"
#include "workspace/services/keychain_access.h"
#include "workspace/services/keychain_entries.h"

namespace korvane::workspace {
namespace {

using namespace std::chrono_literals;

// Lets the keyring go on after a minute unless ended first: a call that nobody gives up
// then returns, and the test fails instead of hanging.
class Rescue {
 public:
  explicit Rescue(testsupport::PrivateKeyring& keyring)
      : thread_([this, &keyring] {
          std::unique_lock lock(mutex_);
          if (!ended_changed_.wait_for(lock, 1min, [this] { return ended_; })) keyring.resume();
        }) {}
  Rescue(const Rescue&) = delete;
  Rescue& operator=(const Rescue&) = delete;
  ~Rescue() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ended_changed_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_changed_;
  bool ended_ = false;
  std::thread thread_;
};

// The window's own calls (a command's last read of a moved secret runs there) wait no
// longer than any other: each fails as a keychain that did not answer, and a write so
// reported did not land once the keyring goes on.
TEST(KeychainAccessKeyring, ACallOnTheUiThreadIsGivenUpWhenTheKeyringIsSilent) {
  i18n::set_locale("en");
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  auto access = KeychainAccess::start([] { return keychain::new_secret_service_store(); }, nullptr, 3s, 2s);
  ASSERT_TRUE(testsupport::wait_until([&] { return access->settled(); }));
  ASSERT_TRUE(access->available());
  ASSERT_TRUE(ui::on_ui_thread());
  const auto id = keychain::SecretId::password("root", "db.example", 22);
  ASSERT_TRUE(access->store(id, base::SecretString("old")));

  const std::string silent = "the system keychain didn’t answer within 2 seconds";
  keyring.pause();
  {
    const Rescue rescue(keyring);
    const auto written = access->store(id, base::SecretString("new"));
    EXPECT_EQ(written ? std::string("saved") : written.error(), "Couldn’t write the system keychain entry: " + silent);
    const auto read = access->get(id);
    EXPECT_EQ(read ? std::string("read") : read.error(), "Couldn’t read the system keychain entry: " + silent);
  }
  keyring.resume();

  const auto now = access->get(id);
  ASSERT_TRUE(now) << now.error();
  ASSERT_TRUE(*now);
  EXPECT_EQ((**now).view(), "old") << "what was reported not saved is not saved";
}

// The first call sets the keychain up (the app lock's first read, the warm-up before it): a
// keyring that does not answer then holds it no longer than the patience, and it fails as a
// keychain that did not answer. The keyring is found once it answers again.
TEST(KeychainEntriesKeyring, TheSetUpIsGivenUpWhenTheKeyringIsSilent) {
  i18n::set_locale("en");
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  KeychainEntries entries(nullptr, 1s);
  keyring.pause();
  {
    const Rescue rescue(keyring);
    const auto read = entries.read(kAppLockEntry);
    EXPECT_EQ(read ? std::string("read") : read.error(),
              "Couldn’t read the system keychain entry: the system keychain didn’t answer within 1 seconds");
    EXPECT_FALSE(entries.found());
  }
  keyring.resume();
  EXPECT_TRUE(entries.reachable()) << "a keyring that answers again is found";
}

// The app lock's read is not given up (it may wait on an unlock prompt the user answers),
// so the program's end cancels it: a worker left in it would hold the end for good.
TEST(KeychainEntriesKeyring, TheEndOfTheProgramEndsAReadThatWaits) {
  i18n::set_locale("en");
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  KeychainEntries entries;
  ASSERT_TRUE(entries.write(kAppLockEntry, base::SecretString("record")));

  keyring.pause();
  {
    const Rescue rescue(keyring);
    std::atomic<bool> returned = false;
    std::expected<std::optional<base::SecretString>, std::string> read;
    std::thread reader([&] {
      read = entries.read(kAppLockEntry);
      returned = true;
    });
    // Cancelled again until it returns: the first cancel may come before its call begins.
    EXPECT_TRUE(testsupport::wait_until([&] {
      entries.cancel_calls();
      return returned.load();
    }));
    reader.join();
    EXPECT_FALSE(read) << "a cancelled read gives no record";
  }
  keyring.resume();
  const auto after = entries.read(kAppLockEntry);
  ASSERT_TRUE(after) << after.error();
  ASSERT_TRUE(*after);
  EXPECT_EQ((**after).view(), "record");
}

}  // namespace
}  // namespace korvane::workspace

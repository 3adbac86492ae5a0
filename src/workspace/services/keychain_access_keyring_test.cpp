// The keychain on a real gnome-keyring behind a private session bus while the keyring does
// not answer (the hosts data's calls on the UI thread, the app lock's entries at the end)
// or asks the user to unlock it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/secure.h"
#include "i18n/i18n.h"
#include "keychain/credential_store.h"
#include "keychain/keychain_error.h"
#include "keychain/secret_id.h"
#include "keychain/secret_service_store.h"
#include "testsupport/keyring.h"
#include "testsupport/keyring_prompter.h"
#include "testsupport/wait.h"
#include "ui/dispatcher.h"
#include "workspace/services/keychain_access.h"
#include "workspace/services/keychain_entries.h"
#include "workspace/services/testing/keychain_settled.h"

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
  ASSERT_TRUE(testsupport::wait_until([&] { return testing::keychain_settled(*access); }));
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

// A save that asks the user to unlock the keyring waits for them, not for the keyring's
// patience: its prompt is still up after that patience, and the password typed into it lets
// the save land, reported saved. The keyring daemon lives through it. The same for the hosts
// data's saves and the app lock's.
TEST(KeychainAccessKeyring, ASaveWaitsForThePersonAtAnUnlockPrompt) {
  i18n::set_locale("en");
  const auto id = keychain::SecretId::password("root", "db.example", 22);
  const auto patience = 1s;
  struct Case {
    const char* name;
    std::function<std::expected<void, std::string>(const base::SecretString&)> save;
  };
  std::shared_ptr<KeychainAccess> access;
  std::unique_ptr<KeychainEntries> entries;
  const Case cases[] = {
      {"a host's password", [&](const base::SecretString& text) { return access->store(id, text); }},
      {"the app lock's record",
       [&](const base::SecretString& text) { return entries->write(keychain::format_secret_entry(id), text); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.ready());
    keychain::SecretServiceStore store;
    ASSERT_TRUE(store.store(id, base::SecretString("old")));
    ASSERT_TRUE(keyring.restart_locked());
    testsupport::KeyringPrompter prompter;
    ASSERT_TRUE(prompter.ready());
    access = KeychainAccess::start([] { return keychain::new_secret_service_store(); }, nullptr, 3s, patience);
    entries = std::make_unique<KeychainEntries>(nullptr, patience);

    auto saved = std::async(std::launch::async, [&] { return c.save(base::SecretString("new")); });
    const bool shown = testsupport::wait_until([&] { return prompter.prompt_shown(); }, 20s, 100ms);
    EXPECT_TRUE(shown) << "the save asked for no unlock";
    const bool waiting = saved.wait_for(3 * patience) == std::future_status::timeout;
    EXPECT_TRUE(waiting) << "the save was given up before the user answered";
    EXPECT_TRUE(prompter.prompt_shown()) << "the prompt was dismissed";
    EXPECT_TRUE(keyring.daemon_running());
    // Closing the prompter ends a save still waiting, should typing fail.
    if (!(shown && prompter.answer("test"))) prompter.leave();
    const auto result = saved.get();
    EXPECT_TRUE(result) << result.error();
    const auto now = store.read_entry(keychain::format_secret_entry(id), keychain::SecretServiceStore::Unlock::Never);
    ASSERT_TRUE(now) << keychain::failure_text(now.error());
    ASSERT_TRUE(*now);
    EXPECT_EQ((**now).view(), "new");
    EXPECT_TRUE(keyring.daemon_running()) << "the keyring daemon ended";
  }
}

}  // namespace
}  // namespace korvane::workspace

// The keychain set up in the background: "not yet" while it starts, the store once ready,
// and the unavailable store when no keyring answers.
#include "workspace/services/keychain_access.h"

#include "i18n/i18n.h"
#include "keychain/keychain_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace korvane::workspace {
namespace {

using namespace std::chrono_literals;
const keychain::SecretId kId = keychain::SecretId::password("me", "srv", 22);

TEST(KeychainAccess, AnswersNotYetUntilTheSetUpEndsThenUsesTheStore) {
  i18n::set_locale("en");
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::promise<bool> settled;
  auto memory = std::make_shared<keychain::MemoryCredentialStore>();
  auto access = KeychainAccess::start(
      [gate, memory]() -> std::shared_ptr<keychain::CredentialStore> {
        gate.wait();
        return memory;
      },
      [&](bool found) { settled.set_value(found); }, 20ms);
  EXPECT_FALSE(access->available());
  EXPECT_EQ(access->get(kId).error(), "the system keychain is not yet available");
  EXPECT_EQ(access->store(kId, base::SecretString("pw")).error(), "the system keychain is not yet available");

  release.set_value();
  EXPECT_TRUE(settled.get_future().get());
  EXPECT_TRUE(access->available());
  ASSERT_TRUE(access->store(kId, base::SecretString("pw")));
  auto read = access->get(kId);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((**read).view(), "pw");
  EXPECT_TRUE(access->forget(kId));
}

// A hook given while the set-up runs is called once it has found the keychain, on its
// thread; one given after is called at once; none is called when there is no keychain.
TEST(KeychainAccess, TellsWhenItTurnsAvailable) {
  std::promise<void> release;
  auto gate = release.get_future().share();
  auto memory = std::make_shared<keychain::MemoryCredentialStore>();
  auto access = KeychainAccess::start(
      [gate, memory]() -> std::shared_ptr<keychain::CredentialStore> {
        gate.wait();
        return memory;
      },
      {});
  std::promise<std::thread::id> told;
  access->when_available([&] { told.set_value(std::this_thread::get_id()); });
  release.set_value();
  const std::thread::id teller = told.get_future().get();
  EXPECT_NE(teller, std::this_thread::get_id()) << "told by the set-up";
  bool at_once = false;
  access->when_available([&] { at_once = true; });
  EXPECT_TRUE(at_once);

  std::promise<bool> settled;
  auto none = KeychainAccess::start([] { return std::shared_ptr<keychain::CredentialStore>(); },
                                    [&](bool found) { settled.set_value(found); });
  std::atomic<bool> called{false};
  none->when_available([&] { called = true; });
  EXPECT_FALSE(settled.get_future().get());
  none->when_available([&] { called = true; });
  EXPECT_FALSE(called) << "a keychain that is not there never turns available";
}

TEST(KeychainAccess, NoKeyringIsTheUnavailableStore) {
  std::promise<bool> settled;
  auto access = KeychainAccess::start([] { return std::shared_ptr<keychain::CredentialStore>(); },
                                      [&](bool found) { settled.set_value(found); });
  EXPECT_FALSE(settled.get_future().get());
  EXPECT_FALSE(access->available());
  auto read = access->get(kId);
  ASSERT_TRUE(read);
  EXPECT_FALSE(*read) << "nothing is found";
  EXPECT_EQ(access->store(kId, base::SecretString("pw")).error(),
            keychain::wrapper_text({keychain::KeychainError::Kind::NoStore}));
  EXPECT_TRUE(access->forget(kId));
}

// A keychain whose writes and deletions wait until they are cancelled, as behind a prompt
// nobody answers. One that `lands` has done its work before it waits: the cancel came
// after the keyring had stored (or deleted) the item. One that `prompts` says its calls
// ask the user. A call nobody gives up fails after a minute, so that the test fails
// instead of hanging.
class UnansweredKeychain : public keychain::MemoryCredentialStore {
 public:
  explicit UnansweredKeychain(bool lands, bool prompts = false) : lands_(lands), prompts_(prompts) {}
  bool would_prompt(keychain::KeychainOperation, const keychain::SecretId&) const override { return prompts_; }
  std::expected<void, std::string> store(const keychain::SecretId& id, const base::SecretString& text) override {
    if (lands_) (void)MemoryCredentialStore::store(id, text);
    return wait_for_cancel();
  }
  std::expected<void, std::string> forget(const keychain::SecretId& id) override {
    if (lands_) (void)MemoryCredentialStore::forget(id);
    return wait_for_cancel();
  }
  // A read that may prompt asks to unlock, behind which it would wait as long again.
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId& id) override {
    ++unlocks_asked;
    return MemoryCredentialStore::get(id);
  }
  std::expected<std::optional<base::SecretString>, std::string> get_without_prompt(
      const keychain::SecretId& id) override {
    return MemoryCredentialStore::get(id);
  }
  std::atomic<int> unlocks_asked = 0;
  void cancel_calls_of(std::thread::id) override {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }

 private:
  std::expected<void, std::string> wait_for_cancel() {
    std::unique_lock lock(mutex_);
    const bool cancelled = changed_.wait_for(lock, std::chrono::minutes(1), [&] { return cancelled_; });
    cancelled_ = false;
    return std::unexpected(std::string(cancelled ? "cancelled" : "nobody gave the call up"));
  }

  const bool lands_;
  const bool prompts_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool cancelled_ = false;
};

// A write or deletion that was given up is reported by what the keychain holds afterwards:
// done when it was done, the keychain's silence when it was not. The look asks for no
// unlock: the change's own prompt was just dismissed. One that asks the user is given up
// only after a person's patience.
TEST(KeychainAccess, AGivenUpChangeIsReportedAsTheKeychainHoldsIt) {
  i18n::set_locale("en");
  auto silent = [](bool prompts) {
    return std::string("the system keychain didn’t answer within ") + (prompts ? "2" : "1") + " seconds";
  };
  struct Case {
    bool lands;
    bool forget;
    bool prompts;
  };
  for (const Case c : {Case{true, false, false}, Case{false, false, false}, Case{true, true, false},
                       Case{false, true, false}, Case{false, false, true}, Case{false, true, true}}) {
    SCOPED_TRACE(std::string(c.forget ? "forget" : "store") + (c.lands ? ", landed" : ", not landed") +
                 (c.prompts ? ", prompting" : ""));
    const std::string not_written = "Couldn’t write the system keychain entry: " + silent(c.prompts);
    const std::string not_deleted = "Couldn’t delete the system keychain entry: " + silent(c.prompts);
    auto keyring = std::make_shared<UnansweredKeychain>(c.lands, c.prompts);
    ASSERT_TRUE(keyring->MemoryCredentialStore::store(kId, base::SecretString("old")));
    std::promise<bool> settled;
    auto access =
        KeychainAccess::start([keyring] { return keyring; }, [&](bool found) { settled.set_value(found); }, 3s, 1s, 2s);
    ASSERT_TRUE(settled.get_future().get());
    const auto changed = c.forget ? access->forget(kId) : access->store(kId, base::SecretString("new"));
    EXPECT_EQ(keyring->unlocks_asked, 0) << "the look at the entry asked to unlock the keychain";
    const auto now = access->get(kId);
    ASSERT_TRUE(now) << now.error();
    if (c.lands) {
      EXPECT_TRUE(changed) << changed.error();
      EXPECT_EQ(now->has_value(), !c.forget);
      if (*now) {
        EXPECT_EQ((**now).view(), "new");
      }
    } else {
      EXPECT_EQ(changed.error(), c.forget ? not_deleted : not_written);
      ASSERT_TRUE(*now) << "what is reported not done is not done";
      EXPECT_EQ((**now).view(), "old");
    }
  }
}

}  // namespace
}  // namespace korvane::workspace

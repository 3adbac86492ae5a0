// A locked default collection of a real gnome-keyring-daemon: the store still answers,
// but is not ready to be read without prompting. Its own program, as the lock holds for
// the daemon's whole life.

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <future>

#include "keychain/secret_service_store.h"
#include "testsupport/keyring.h"
#include "testsupport/keyring_prompter.h"
#include "testsupport/wait.h"

namespace korvane::keychain {
namespace {

// The default collection locked through the service itself, as a screen lock would.
bool lock_default_collection() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (service == nullptr) {
    g_clear_error(&error);
    return false;
  }
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  bool done = false;
  if (collection != nullptr) {
    GList* objects = g_list_append(nullptr, collection);
    done = secret_service_lock_sync(service, objects, nullptr, nullptr, &error) > 0;
    g_list_free(objects);
    g_object_unref(collection);
  }
  g_clear_error(&error);
  g_object_unref(service);
  return done;
}

TEST(SecretServiceLocked, ALockedCollectionAnswersButIsNotReadyToRead) {
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  SecretServiceStore store;
  ASSERT_TRUE(store.store(SecretId::password("root", "db", 22), base::SecretString("pw")));
  EXPECT_TRUE(store.prepare_read());

  ASSERT_TRUE(lock_default_collection());
  EXPECT_TRUE(store.available()) << "the service still answers";
  EXPECT_FALSE(store.prepare_read()) << "a read would prompt for each secret";
}

// A keyring read back from disk still locked shows its items' attributes only hashed. What
// was saved is still there: a read asks to unlock it (no one can answer here) and says it
// is locked, rather than that nothing was ever saved.
TEST(SecretServiceLocked, ASecretBehindALockedKeyringIsLockedNotMissing) {
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  SecretServiceStore store;
  ASSERT_TRUE(store.store(SecretId::password("root", "db", 22), base::SecretString("pw")));
  ASSERT_TRUE(keyring.restart_locked());

  const auto read = store.read(SecretId::password("root", "db", 22));
  ASSERT_FALSE(read.has_value()) << (read->has_value() ? "read the secret" : "found no entry");
  EXPECT_EQ(read.error().error.kind, KeychainError::Kind::NoAccess);
}

// The same with the desktop's prompter up, which nobody answers: a read that may not prompt
// says the secret is locked and asks for no unlock (it would wait on it); one that may prompt
// asks.
TEST(SecretServiceLocked, AReadThatMayNotPromptAsksForNoUnlock) {
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  SecretServiceStore store;
  const auto id = SecretId::password("root", "db", 22);
  ASSERT_TRUE(store.store(id, base::SecretString("pw")));
  ASSERT_TRUE(keyring.restart_locked());
  testsupport::UnansweredPrompter prompter;
  ASSERT_TRUE(prompter.ready());

  auto unprompted = std::async(
      std::launch::async, [&] { return store.read_entry(format_secret_entry(id), SecretServiceStore::Unlock::Never); });
  const bool answered = unprompted.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!answered) prompter.leave();  // dismisses the prompt it waits on
  ASSERT_TRUE(answered) << "the read waited on an unlock prompt";
  const auto read = unprompted.get();
  ASSERT_FALSE(read.has_value()) << (read->has_value() ? "read the secret" : "found no entry");
  EXPECT_EQ(read.error().error.kind, KeychainError::Kind::NoAccess);

  auto asking = std::async(std::launch::async, [&] { return store.read(id); });
  EXPECT_TRUE(testsupport::wait_until([&] { return prompter.prompts_begun() > 0; })) << "no prompt was seen at all";
  prompter.leave();
  EXPECT_FALSE(asking.get().has_value()) << "a dismissed prompt unlocks nothing";
  EXPECT_EQ(prompter.prompts_begun(), 1) << "the read that may not prompt asked too";
}

}  // namespace
}  // namespace korvane::keychain

// A locked default collection of a real gnome-keyring-daemon: the store still answers,
// but is not ready to be read without prompting. Its own program, as the lock holds for
// the daemon's whole life.

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <future>
#include <string>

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
  testsupport::KeyringPrompter prompter;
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

// Whether a call will ask the user depends on the keyring's state. While it is unlocked,
// nothing asks. Once it is locked, a write (to its default collection) asks, and so does a
// read or deletion of what it holds, but not of what was never saved.
TEST(SecretServiceLocked, ACallWouldPromptOnlyWhereALockedKeyringMustBeOpened) {
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  SecretServiceStore store;
  const auto saved = SecretId::password("root", "db", 22);
  const auto never = SecretId::password("root", "other", 22);
  ASSERT_TRUE(store.store(saved, base::SecretString("pw")));
  struct Case {
    KeychainOperation operation;
    const SecretId* id;
    bool when_locked;
  };
  const Case cases[] = {{KeychainOperation::Write, &saved, true},  {KeychainOperation::Read, &saved, true},
                        {KeychainOperation::Delete, &saved, true}, {KeychainOperation::Write, &never, true},
                        {KeychainOperation::Read, &never, false},  {KeychainOperation::Delete, &never, false}};
  for (const bool locked : {false, true}) {
    if (locked) {
      ASSERT_TRUE(keyring.restart_locked());
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locked ? "locked, " : "unlocked, ") + std::to_string(static_cast<int>(c.operation)) +
                   (c.id == &saved ? ", saved" : ", never saved"));
      EXPECT_EQ(store.would_prompt(c.operation, *c.id), locked && c.when_locked);
    }
  }
}

// A deletion from a keyring read back locked asks to unlock it. When the prompt is answered,
// the entry goes; when it is dismissed, the entry stays and the deletion reports the keyring
// as locked rather than done.
TEST(SecretServiceLocked, ADeletionBehindALockedKeyringAsksToUnlockIt) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "dismissed");
    testsupport::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.ready());
    SecretServiceStore store;
    const auto id = SecretId::password("root", "db", 22);
    const std::string entry = format_secret_entry(id);
    ASSERT_TRUE(store.store(id, base::SecretString("pw")));
    ASSERT_TRUE(keyring.restart_locked());
    testsupport::KeyringPrompter prompter;
    ASSERT_TRUE(prompter.ready());

    auto erased = std::async(std::launch::async, [&] { return store.erase(id); });
    const bool shown = testsupport::wait_until([&] { return prompter.prompt_shown(); }, std::chrono::seconds(20),
                                               std::chrono::milliseconds(100));
    EXPECT_TRUE(shown) << "the deletion asked for no unlock";
    // Left unanswered the call would wait for good: closing the prompter dismisses it.
    if (!(answered && shown && prompter.answer("test"))) prompter.leave();
    const auto result = erased.get();
    const auto now = store.read_entry(entry, SecretServiceStore::Unlock::Never);
    if (answered) {
      EXPECT_TRUE(result) << failure_text(result.error());
      ASSERT_TRUE(now) << failure_text(now.error());
      EXPECT_FALSE(*now) << "the entry is still there";
    } else {
      ASSERT_FALSE(result) << "a deletion that deleted nothing was reported done";
      EXPECT_EQ(result.error().error.kind, KeychainError::Kind::NoAccess);
      ASSERT_FALSE(now) << "the entry went behind a dismissed prompt";
      EXPECT_EQ(now.error().error.kind, KeychainError::Kind::NoAccess) << "found, and still locked";
    }
    EXPECT_TRUE(keyring.daemon_running());
  }
}

}  // namespace
}  // namespace korvane::keychain

// A locked default collection of a real gnome-keyring-daemon: the store still answers,
// but is not ready to be read without prompting. Its own program, as the lock holds for
// the daemon's whole life.

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "keychain/secret_service_store.h"
#include "testsupport/keyring.h"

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

}  // namespace
}  // namespace korvane::keychain

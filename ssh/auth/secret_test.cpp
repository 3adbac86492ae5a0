/*
 * Checks the entry names and equality of secret ids, then the order in which typed and saved
 * secrets answer. The second test runs as one sequence over a shared cache and store, so its read
 * counts and entry counts depend on the steps before them.
 */
#include "ssh/auth/secret.h"

#include <gtest/gtest.h>

#include "keychain/credential_store.h"
#include "keychain/testing/store_reads.h"
#include "ssh/auth/testing/typed_secret_count.h"

namespace korvane::ssh {
namespace {

using base::SecretString;

TEST(SecretEntry, NamesAreBuiltPerKindAndNeverCollide) {
  // Unescaped, user "a@b" on host "c" and user "a" on host "b@c" would both be named
  // "password:a@b@c:22". The percent sign is escaped too, so a user "u%40" becomes "u%2540" and
  // stays apart from a user "u@", which becomes "u%40".
  const std::vector<std::pair<keychain::SecretId, std::string>> cases = {
      {keychain::SecretId::password("root", "10.0.0.1", 22), "password:root@10.0.0.1:22"},
      {keychain::SecretId::passphrase("/home/u/.ssh/id_rsa"), "passphrase:/home/u/.ssh/id_rsa"},
      {keychain::SecretId::proxy("u", "proxy", 3128), "proxy:u@proxy:3128"},
      {keychain::SecretId::temporary(42), "temporary:42"},
      {keychain::SecretId::login_rule("h1", "r2"), "login_rule:h1:r2"},
      {keychain::SecretId::sync_keyring(), "sync:keyring"},
      {keychain::SecretId::sync_login(), "sync:login"},
      // Escaped fields keep one host's password from being offered to another.
      {keychain::SecretId::password("a@b", "c", 22), "password:a%40b@c:22"},
      {keychain::SecretId::password("a", "b@c", 22), "password:a@b%40c:22"},
      {keychain::SecretId::password("u", "h:1", 22), "password:u@h%3A1:22"},
      {keychain::SecretId::password("u%40", "h", 22), "password:u%2540@h:22"},
      {keychain::SecretId::passphrase("C:\\keys\\id"), "passphrase:C%3A\\keys\\id"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(keychain::format_secret_entry(id), name);
  // The port is part of the identity, so two servers on one host do not share a password.
  EXPECT_FALSE(keychain::SecretId::password("u", "h", 22) == keychain::SecretId::password("u", "h", 2222));
  EXPECT_TRUE(keychain::SecretId::password("u", "h", 22) == keychain::SecretId::password("u", "h", 22));
  // Equal text under different kinds must still give different ids.
  EXPECT_FALSE(keychain::SecretId::credential("1") == keychain::SecretId::totp("1"));
}

TEST(TypedSecrets, TheCacheAnswersFirstAndCopiesAreIndependent) {
  auto store = std::make_shared<keychain::MemoryCredentialStore>();
  const auto id = keychain::SecretId::password("u", "h", 22);
  ASSERT_TRUE(store->store(id, SecretString("saved")));
  auto cache = std::make_shared<TypedSecretCache>();
  CacheFirstSource source(cache, store);

  // Nothing is typed yet, so this falls through to the store and accounts for the single read
  // counted next.
  EXPECT_EQ((*source.get(id))->view(), "saved");
  EXPECT_EQ(keychain::testing::store_reads(*store), 1);
  source.remember(id, SecretString("typed 1"));
  source.remember(id, SecretString("typed 2"));
  // Typing again under the same id replaces the text instead of adding an entry.
  EXPECT_EQ(testing::typed_secret_count(*cache), 1u);
  EXPECT_EQ((*source.get(id))->view(), "typed 2");
  EXPECT_EQ(keychain::testing::store_reads(*store), 1);  // the store was not asked again
  EXPECT_EQ((*store->get(id))->view(), "saved");         // remembering never reaches the store

  const auto other = keychain::SecretId::passphrase("k");
  // An empty text is a real entry, distinct from an id that was never typed.
  source.remember(other, SecretString(""));
  ASSERT_TRUE(cache->get(other));
  EXPECT_TRUE(cache->get(other)->empty());

  auto copy = copy_typed_secrets(*cache);
  // One side replaces an entry both hold and the other adds a new one, so a map shared between
  // them would fail one of the checks below.
  copy->put(id, SecretString("changed in copy"));
  cache->put(keychain::SecretId::passphrase("new"), SecretString("x"));
  EXPECT_EQ(cache->get(id)->view(), "typed 2");
  EXPECT_FALSE(copy->get(keychain::SecretId::passphrase("new")));
}

}  // namespace
}  // namespace korvane::ssh

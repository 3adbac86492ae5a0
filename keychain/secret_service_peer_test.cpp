// The Secret Service store against a real gnome-keyring-daemon on a private
// D-Bus session bus.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "keychain/secret_service_store.h"
#include "keychain/testing/planted_items.h"
#include "testsupport/keyring.h"

namespace korvane::keychain {
namespace {

using base::SecretString;

// One keyring serves every test of the suite, so what a test saves is still there for the next.
// Each test therefore uses entries of its own.
class SecretServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { keyring = new testsupport::PrivateKeyring(); }
  static void TearDownTestSuite() {
    delete keyring;
    keyring = nullptr;
  }
  // A fatal failure here keeps the test body from running without a keyring.
  void SetUp() override { ASSERT_TRUE(keyring->ready()); }
  static testsupport::PrivateKeyring* keyring;
};

testsupport::PrivateKeyring* SecretServiceTest::keyring = nullptr;

// Puts an item into the keyring without going through the store under test. The assertion ends
// only this helper: after a failed plant the test is marked failed but runs on.
void plant(const std::string& entry, const std::string& extra, std::string_view bytes) {
  ASSERT_EQ(testing::plant_item(entry, extra, bytes), "");
}

TEST_F(SecretServiceTest, StoresReadsReplacesAndForgetsUnderDistinctEntries) {
  auto store = new_secret_service_store();
  ASSERT_TRUE(store->available());
  const auto a = SecretId::password("a@b", "c", 22);
  const auto b = SecretId::password("a", "b@c", 22);  // same name unescaped
  ASSERT_TRUE(store->store(a, SecretString("first")));
  ASSERT_TRUE(store->store(b, SecretString("second")));
  auto got_a = store->get(a);
  ASSERT_TRUE(got_a) << got_a.error();
  ASSERT_TRUE(*got_a);
  EXPECT_EQ((*got_a)->view(), "first");
  EXPECT_EQ((*store->get(b))->view(), "second");

  // Must replace the item and not add a second one, or the next read would fail as Ambiguous.
  ASSERT_TRUE(store->store(a, SecretString("replaced")));
  EXPECT_EQ((*store->get(a))->view(), "replaced");
  ASSERT_TRUE(store->forget(a));
  ASSERT_TRUE(store->forget(a)) << "a second delete finds nothing and still succeeds";
  auto gone = store->get(a);
  ASSERT_TRUE(gone);
  // The outer value says that the read succeeded, the inner one that there is no entry.
  EXPECT_FALSE(*gone);
  // Forgetting one id must leave the other's entry alone.
  EXPECT_EQ((*store->get(b))->view(), "second");
  EXPECT_FALSE(*store->get(SecretId::totp("never-stored")));
}

TEST_F(SecretServiceTest, FailuresOfReadsCarryTheirKind) {
  SecretServiceStore store;
  const auto twice = SecretId::credential("twice");
  plant(format_secret_entry(twice), "one", "a");
  // Same entry but a different second argument: the read below has to find two items.
  plant(format_secret_entry(twice), "two", "b");
  auto ambiguous = store.read(twice);
  ASSERT_FALSE(ambiguous);
  EXPECT_EQ(ambiguous.error().error.kind, KeychainError::Kind::Ambiguous);
  EXPECT_EQ(ambiguous.error().operation, KeychainOperation::Read);
  EXPECT_EQ(ambiguous.error().error.entries.size(), 2u);
  EXPECT_FALSE(store.get(twice)) << "the text interface fails the same way";

  const auto bytes = SecretId::passphrase("/keys/bytes");
  // The length is passed because the bytes include a zero, where a plain C string would end. The
  // byte 0xff never occurs in UTF-8, so validation fails at the start.
  plant(format_secret_entry(bytes), "bytes", std::string_view("\xff\xfe\x00k", 4));
  auto bad = store.read(bytes);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().error.kind, KeychainError::Kind::BadEncoding);
  // This wording holds only while no describer is installed, when failure_text falls back to
  // wrapper_text.
  EXPECT_EQ(store.get(bytes).error(), "Password data is not valid UTF-8");
}

// Keyrings in turn in one program, after the suite's own: the store reaches each, finds it
// new, and the main context, where GIO tells of a bus that went, ends nothing.
TEST(PrivateKeyrings, EachInTurnServesTheStore) {
  const auto id = SecretId::credential("in-turn");
  for (const char* value : {"first", "second"}) {
    SCOPED_TRACE(value);
    {
      // Declared before the store, so it is destroyed after it and the store is released while its
      // bus still runs.
      testsupport::PrivateKeyring keyring;
      ASSERT_TRUE(keyring.ready());
      auto store = new_secret_service_store();
      auto before = store->get(id);
      ASSERT_TRUE(before) << before.error();
      // Finding "first" here on the second pass would mean that the store still talked to the
      // earlier keyring.
      EXPECT_FALSE(*before) << "a new keyring holds nothing";
      ASSERT_TRUE(store->store(id, SecretString(value)));
      auto got = store->get(id);
      ASSERT_TRUE(got) << got.error();
      ASSERT_TRUE(*got);
      EXPECT_EQ((*got)->view(), value);
    }
    // Handles what is already pending, without blocking, until nothing is left. It runs after the
    // block so that news of the closed bus is dealt with before the next keyring starts.
    while (g_main_context_iteration(nullptr, FALSE)) {}
  }
}

}  // namespace
}  // namespace korvane::keychain

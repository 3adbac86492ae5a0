// Keep, clear and set against a store whose reads wait until the test lets them go, so
// a confirm before the read ends is seen as it is.
#include "host/secret_fields.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "host/testing/latched_store.h"
#include "shared/input.h"
#include "shared/widget_testing.h"

namespace korvane::host {
namespace {

using keychain::SecretId;

using testing::LatchedStore;

void wait_loaded(SecretFields& fields) {
  (void)QTest::qWaitFor([&] { return fields.loaded(SecretFields::Input::Secret); }, 10000);
  ASSERT_TRUE(fields.loaded(SecretFields::Input::Secret));
}

TEST(SecretFields, ChangeFollowsTextAndLoadedState) {
  struct Case {
    const char* typed;
    bool loaded;
    SecretChange want;
  };
  const Case cases[] = {
      {"", false, SecretKeep{}},
      {"", true, SecretClear{}},
      {" pass ", false, SecretSet{base::SecretString(" pass ")}},  // as typed, never trimmed
      {"x", true, SecretSet{base::SecretString("x")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(secret_change_of(base::SecretString(c.typed), c.loaded), c.want);
  }
}

TEST(SecretFields, ConfirmBeforeTheReadEndsKeepsAndAfterItClears) {
  auto store = std::make_shared<LatchedStore>();
  const auto entry = SecretId::password("root", "db.lan", 22);
  ASSERT_TRUE(store->store(entry, base::SecretString("saved")));
  SecretFields fields(store, {.secret = "host-password"});
  fields.load_saved_secrets(entry, std::nullopt);
  QTest::qWait(20);  // a while in which the read, were it not held, would end
  // The read still waits: an empty field keeps the saved secret.
  EXPECT_FALSE(fields.loaded(SecretFields::Input::Secret));
  EXPECT_EQ(fields.change(SecretFields::Input::Secret), SecretChange(SecretKeep{}));

  store->release();
  wait_loaded(fields);
  EXPECT_EQ(fields.secret_input()->text(), "saved");
  fields.secret_input()->clear();
  EXPECT_EQ(fields.change(SecretFields::Input::Secret), SecretChange(SecretClear{}));
  fields.secret_input()->setText("new");
  EXPECT_EQ(fields.change(SecretFields::Input::Secret), SecretChange(SecretSet{base::SecretString("new")}));
}

TEST(SecretFields, TypingDuringTheReadWinsAndAStaleReadDrops) {
  auto store = std::make_shared<LatchedStore>();
  const auto first = SecretId::password("a", "one.lan", 22);
  const auto second = SecretId::password("a", "two.lan", 22);
  ASSERT_TRUE(store->store(first, base::SecretString("one")));
  ASSERT_TRUE(store->store(second, base::SecretString("two")));
  SecretFields fields(store, {.secret = "host-password"});
  fields.load_saved_secrets(first, std::nullopt);
  fields.load_saved_secrets(second, std::nullopt);
  store->release();
  wait_loaded(fields);
  QTest::qWait(30);  // a while in which the first read's late answer, were it taken, would show
  EXPECT_EQ(fields.secret_input()->text(), "two");

  SecretFields typed(store, {.secret = "host-password"});
  typed.load_saved_secrets(first, std::nullopt);
  typed.secret_input()->setText("mine");
  wait_loaded(typed);
  EXPECT_EQ(typed.secret_input()->text(), "mine");
}

TEST(SecretFields, InputsWaitForTheKeychainUnlessTemporary) {
  auto store = std::make_shared<LatchedStore>();
  store->available_ = false;
  SecretFields saved(store, {.secret = "host-password"});
  SecretFields temporary(store, {.secret = "host-password"});
  temporary.set_temporary(true);
  EXPECT_FALSE(shared::testing::alive(saved.secret_input()).isEnabled());
  EXPECT_TRUE(shared::testing::alive(temporary.secret_input()).isEnabled());
  store->available_ = true;
  (void)QTest::qWaitFor([&] { return shared::testing::alive(saved.secret_input()).isEnabled(); }, 10000);
  EXPECT_TRUE(shared::testing::alive(saved.secret_input()).isEnabled());
  store->release();
}

}  // namespace
}  // namespace korvane::host

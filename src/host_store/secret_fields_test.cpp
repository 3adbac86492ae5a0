// Keep, clear and set against a store whose reads wait until the test lets them go, so
// a confirm before the read ends is seen as it is.
#include "host_store/secret_fields.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>
#include <thread>

#include "host_store/testing/latched_store.h"
#include "shared/input.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/temp_dir.h"
#include "host_store/testing/secret_fields_watch.h"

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

// The keychain turns available on the thread that found it; the inputs enable on the UI
// thread, and the form hears of it once.
TEST(SecretFields, InputsWaitForTheKeychainUnlessTemporary) {
  auto store = std::make_shared<LatchedStore>();
  store->set_available(false);
  SecretFields saved(store, {.secret = "host-password"});
  SecretFields temporary(store, {.secret = "host-password"});
  temporary.set_temporary(true);
  int told = 0;
  QObject::connect(&saved, &SecretFields::availability_changed, [&] { ++told; });
  EXPECT_FALSE(shared::testing::alive(saved.secret_input()).isEnabled());
  EXPECT_TRUE(shared::testing::alive(temporary.secret_input()).isEnabled());
  std::thread([store] { store->set_available(true); }).join();
  (void)QTest::qWaitFor([&] { return shared::testing::alive(saved.secret_input()).isEnabled(); }, 10000);
  EXPECT_TRUE(shared::testing::alive(saved.secret_input()).isEnabled());
  QTest::qWait(20);  // a while in which a second word, were one sent, would come
  EXPECT_EQ(told, 1);
  store->release();
}

// A form that goes before the keychain answers is not woken for it.
TEST(SecretFields, AFormGoneBeforeTheKeychainAnswersIsLeftAlone) {
  auto store = std::make_shared<LatchedStore>();
  store->set_available(false);
  auto fields = std::make_unique<SecretFields>(store, SecretFieldIds{.secret = "host-password"});
  fields.reset();
  store->set_available(true);
  QTest::qWait(20);  // the posted wake-up runs and finds no form
  SecretFields later(store, {.secret = "host-password"});
  EXPECT_TRUE(shared::testing::alive(later.secret_input()).isEnabled()) << "an available keychain enables at once";
  store->release();
}

// The folder the "Choose…" button's file chooser opens in, the chooser cancelled there.
QString chooser_folder(QWidget* row) {
  QString seen;
  QTimer::singleShot(0, [&] {
    (void)QTest::qWaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }, 5000);
    if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      seen = chooser->directory().absolutePath();
      chooser->reject();
    }
  });
  auto* button = row->findChild<QAbstractButton*>("choose-key");
  if (button) button->click();
  return seen;
}

// The chooser opens beside the key already named, else in the SSH folder, else at home;
// never in whatever folder the program was started from.
TEST(SecretFields, TheKeyChooserOpensWhereKeysAre) {
  testsupport::TempDir home{"korvane-key-home"};
  const QByteArray old_home = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(home.path().string()));
  const QString home_path = QString::fromStdString(home.path().string());
  auto store = std::make_shared<LatchedStore>();
  store->release();
  SecretFields fields(store, {.key_path = "key-path", .choose_key = "choose-key"});
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(fields.key_path_row());
  window.show();

  EXPECT_EQ(chooser_folder(fields.key_path_row()), home_path) << "no SSH folder";
  std::filesystem::create_directories(home.path() / ".ssh");
  EXPECT_EQ(chooser_folder(fields.key_path_row()), home_path + "/.ssh");
  std::filesystem::create_directories(home.path() / "keys");
  testing::key_path_input(fields)->setText(home_path + "/keys/id_ed25519");
  EXPECT_EQ(chooser_folder(fields.key_path_row()), home_path + "/keys") << "beside the named key";
  testing::key_path_input(fields)->setText(QStringLiteral("relative/id_rsa"));
  EXPECT_EQ(chooser_folder(fields.key_path_row()), home_path + "/.ssh");
  qputenv("HOME", old_home);
}

}  // namespace
}  // namespace korvane::host

// Hosts of the three protocols created, edited and reopened through the dialog with the
// real Secret Service (gnome-keyring on a private D-Bus session) and a database on disk:
// what the row and the keychain hold after each step, also when a read fails.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "host/host_dialog.h"
#include "host/testing/store_fixture.h"
#include "hosts/data/startup.h"
#include "hosts/secrets/secret_store.h"
#include "i18n/i18n.h"
#include "keychain/testing/planted_items.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/testing/widget_testing.h"
#include "shared/notifications.h"
#include "testsupport/keyring.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"

namespace korvane::host {
namespace {

using keychain::SecretId;

// One keyring object serves the whole suite: SetUpTestSuite makes it before the first test and
// TearDownTestSuite deletes it after the last, while the database directory and the stores below
// are made anew for each test.
testsupport::PrivateKeyring* keyring = nullptr;

class KeyringDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { keyring = new testsupport::PrivateKeyring(); }
  static void TearDownTestSuite() {
    delete keyring;
    keyring = nullptr;
  }

  // Declared first so that it is destroyed last: members go in reverse order, and the store
  // reading from this directory has to go before it.
  testsupport::TempDir data_dir{"korvane-host-data"};
  // Kept across reload(), so a reload replaces only the host data and its fixture, not the secret
  // store.
  std::shared_ptr<hosts::SecretStore> secrets = hosts::new_secret_store(keychain::new_secret_service_store());
  std::shared_ptr<testing::StoreFixture> store;
  QWidget window;
  // Becomes null by itself when the dialog is deleted, which is how the destructor can tell a
  // dialog that is still open from one already gone.
  QPointer<shared::Dialog> dialog;

  KeyringDialog() {
    i18n::set_locale("en");
    window.resize(1000, 800);
    window.show();
    reload();
  }
  // A test may end, or stop at a failed assertion, with its dialog open. This body runs before the
  // members are destroyed, so the dialog goes while the window and the store still exist.
  ~KeyringDialog() override {
    if (dialog) delete dialog;
  }
  // The hosts as the next start reads them from the database.
  void reload() {
    // Dropped before the new fixture is built: the assignment alone would construct the new one,
    // and read the database, while this one still held its data.
    store.reset();
    store = std::make_shared<testing::StoreFixture>(secrets, hosts::start_host_data(data_dir.path()).data);
  }
  // The returned form lives inside the dialog, so the pointer is of no use after confirm(); tests
  // take a new one from each open().
  HostForm* open(HostFormStart start = {}) {
    dialog = open_host_dialog({store->editor, nullptr, {}}, start, &window);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    return ui::find_element<HostForm>(dialog, "host-form");
  }
  // Replaces the whole text, since the keys are typed over the selection. A failed ASSERT in this
  // helper returns from the helper only; the test itself goes on.
  void type(std::string_view id, const QString& text) {
    auto* input = ui::find_element<QLineEdit>(dialog, id);
    ASSERT_TRUE(input) << id;
    input->setFocus();
    input->selectAll();
    QTest::keyClicks(input, text);
  }
  void click(std::string_view id) {
    auto* button = ui::find_element<QAbstractButton>(dialog, id);
    ASSERT_TRUE(button) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  void confirm() {
    click("commit");
    // A deferred deletion normally waits for the event loop, which does not run here, so it is
    // delivered by hand before the dialog is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(shared::testing::closed(dialog));
    store->settle();
    // The message is evaluated only when the assertion fails, so messages[0] is never read from an
    // empty list.
    ASSERT_TRUE(store->messages.empty()) << store->messages[0].toStdString();
  }
  std::string saved(const SecretId& id) {
    auto got = secrets->get(id);
    if (!got) return "<error " + got.error() + ">";
    return *got ? std::string((*got)->view()) : "<none>";
  }
  void wait_loaded(SecretFields* fields) {
    (void)QTest::qWaitFor([&] { return fields->loaded(SecretFields::Input::Secret); }, 10000);
    // The wait's own result is dropped; asking again here turns a timeout of 10 seconds into a
    // test failure.
    ASSERT_TRUE(fields->loaded(SecretFields::Input::Secret));
  }
};

TEST_F(KeyringDialog, SshHostPasswordFollowsItsEdits) {
  ASSERT_TRUE(keyring->ready());
  ASSERT_TRUE(secrets->available());
  HostForm* f = open();
  EXPECT_TRUE(shared::testing::alive(f->password->secret_input()).isEnabled());
  type("host-name", "db");
  type("host-address", "db.lan");
  type("host-user", "app");
  type("host-password", "first pw");
  confirm();
  reload();
  ASSERT_EQ(store->data().hosts.size(), 1u);
  // A copy, because reload() replaces the store that holds the original; its id is used to reopen
  // the host after later reloads.
  const hosts::Host h = store->data().hosts[0];
  EXPECT_EQ(h.name, "db");
  EXPECT_EQ(h.username, "app");
  // No port was typed, so the entry is filed under 22.
  EXPECT_EQ(saved(SecretId::password("app", "db.lan", 22)), "first pw");

  f = open({.host = h.id});
  wait_loaded(f->password);
  EXPECT_EQ(f->password->secret_input()->text(), "first pw");
  type("host-password", "second pw");
  type("host-port", "2200");
  confirm();
  reload();
  EXPECT_EQ(store->data().hosts.at(0).port, 2200);
  EXPECT_EQ(saved(SecretId::password("app", "db.lan", 2200)), "second pw");
  // The port is part of the entry's id: going from 22 to 2200 must write a new entry and also
  // remove the old one.
  EXPECT_EQ(saved(SecretId::password("app", "db.lan", 22)), "<none>");

  f = open({.host = h.id});
  wait_loaded(f->password);
  // Emptying the field counts as removing the password only because it was loaded first; the next
  // test covers an empty field that was never read.
  f->password->secret_input()->clear();
  confirm();
  EXPECT_EQ(saved(SecretId::password("app", "db.lan", 2200)), "<none>");
}

// A second item for the entry makes every read of it fail (ambiguous): the field stays
// unread, the form says so, and a save of another change leaves both items alone.
TEST_F(KeyringDialog, AFailedReadKeepsTheSavedPassword) {
  HostForm* f = open();
  type("host-name", "db");
  type("host-address", "db.lan");
  type("host-user", "app");
  type("host-password", "first pw");
  confirm();
  const auto entry = keychain::format_secret_entry(SecretId::password("app", "db.lan", 22));
  ASSERT_EQ(keychain::testing::plant_item(entry, "second", "other pw"), "");
  ASSERT_EQ(keychain::testing::count_items(entry), 2u);

  const hosts::Id id = store->data().hosts.at(0).id;
  f = open({.host = id});
  (void)QTest::qWaitFor([&] { return !f->password->read_failure(SecretFields::Input::Secret).isEmpty(); }, 10000);
  const QString failure = f->password->read_failure(SecretFields::Input::Secret);
  EXPECT_TRUE(failure.startsWith("The saved secret couldn’t be read")) << failure.toStdString();
  EXPECT_FALSE(f->password->loaded(SecretFields::Input::Secret));
  EXPECT_TRUE(f->password->secret_input()->text().isEmpty());
  EXPECT_TRUE(f->view.keychain_note->isVisibleTo(dialog));
  EXPECT_EQ(f->view.keychain_note->text(), failure);
  // The name is not part of the password's id, so this save has no reason to move the entry.
  type("host-name", "db renamed");
  confirm();
  EXPECT_EQ(store->data().hosts.at(0).name, "db renamed");
  EXPECT_EQ(keychain::testing::count_items(entry), 2u) << "the save kept the entry it could not read";
}

TEST_F(KeyringDialog, TelnetHostKeepsItsLoginAndRulePasswords) {
  HostForm* f = open();
  click("host-protocol-1");
  type("host-address", "switch.lan");
  click("host-telnet-auto-login");
  type("host-telnet-user", "ops");
  type("host-telnet-password", "login pw");
  click("host-advanced");
  click("host-login-rule-add");
  type("host-login-rule-expect-0", "Password:");
  type("host-login-rule-send-0", "enable pw");
  click("host-login-rule-hidden-0");
  confirm();
  reload();
  const hosts::Host h = store->data().hosts.at(0);
  ASSERT_TRUE(h.is_telnet());
  ASSERT_EQ(h.login_rules.size(), 1u);
  EXPECT_TRUE(h.login_rules[0].hidden);
  // A hidden rule's text stays out of the database row; it is found in the keychain instead, under
  // the host's public id and the rule's id.
  EXPECT_EQ(h.login_rules[0].send, "");
  EXPECT_EQ(saved(SecretId::password("ops", "switch.lan", 23)), "login pw");
  EXPECT_EQ(saved(SecretId::login_rule(h.public_id, h.login_rules[0].rule_id)), "enable pw");

  f = open({.host = h.id});
  EXPECT_TRUE(f->login_rules.at(0).text_kept);
  wait_loaded(f->telnet_password);
  EXPECT_EQ(f->telnet_password->secret_input()->text(), "login pw");
  // Saved with nothing edited: the rule's text must survive although the test never typed it
  // again.
  confirm();
  EXPECT_EQ(saved(SecretId::login_rule(h.public_id, h.login_rules[0].rule_id)), "enable pw");
}

TEST_F(KeyringDialog, SerialHostKeepsNoSecret) {
  HostForm* f = open();
  click("host-protocol-2");
  EXPECT_FALSE(f->view.keychain_note->isVisibleTo(dialog));
  type("host-serial-device", "/dev/ttyUSB0");
  type("host-serial-baud", "9600");
  confirm();
  reload();
  const hosts::Host h = store->data().hosts.at(0);
  EXPECT_TRUE(h.is_serial());
  // std::get throws if the host holds another protocol's settings, so a wrong kind fails the test
  // here even though the check above lets it continue.
  EXPECT_EQ(std::get<hosts::SerialSettings>(h.protocol).baud, 9600u);
  f = open({.host = h.id});
  EXPECT_EQ(f->serial_device->text(), "/dev/ttyUSB0");
  EXPECT_EQ(f->serial_baud->text(), "9600");
}

}  // namespace
}  // namespace korvane::host

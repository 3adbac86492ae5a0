// The credential dialog as a user drives it, over gnome-keyring on a private session bus:
// the three kinds saved and edited, generated keys kept and used by a host to log in to
// a loopback sshd.
#include "credential/credential_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "app/actions/action_binding.h"
#include "credential/credential_actions.h"
#include "hosts/target/connection_target.h"
#include "i18n/i18n.h"
#include "keychain/secret_service_store.h"
#include "keychain/testing/planted_items.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/notifications.h"
#include "keys/openssh_format.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh/testing/test_client.h"
#include "testsupport/keyring.h"
#include "testsupport/sshd.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "host_store/testing/wait_for_jobs.h"
#include "shared/testing/notices.h"

namespace korvane::credential {
namespace {

using hosts::CredentialKind;
using keychain::SecretId;

// The keyring is shared by the whole suite, while the store, the window and the keys folder are
// new for each test. Items that one test leaves in the keyring are still there for the next, so
// the tests look up entries by the id of their own credential or key path.
class CredentialDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { keyring = new testsupport::PrivateKeyring(); }
  static void TearDownTestSuite() {
    delete keyring;
    keyring = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp() keeps the test body from running, so a keyring that did not start
    // is reported here and not as a timeout later on.
    ASSERT_TRUE(keyring->ready());
    i18n::set_locale("en");
    hosts::HostData data = hosts::empty_hosts_data();
    data.secrets = secrets;
    data.keys_folder = dir.path() / "keys";
    store = std::make_shared<host::HostStore>(std::move(data));
    window.resize(900, 900);
    window.show();
  }
  // A missing element fails the test with its id, but the call still returns null and the test
  // goes on.
  template <class T = QWidget>
  T* element(QWidget* root, std::string_view id) {
    auto* w = ui::find_element<T>(root, id);
    EXPECT_TRUE(w) << id;
    return w;
  }
  // Asks whether the element would show if `root` did, so the answer does not depend on the window
  // being exposed. An absent element counts as not visible: false does not tell hidden from
  // absent.
  bool visible(QWidget* root, std::string_view id) {
    auto* w = ui::find_element(root, id);
    return w && w->isVisibleTo(root);
  }
  // Secrets are written by background jobs of the store, so reading before those end could see the
  // old state. A failed read and an absent entry both give nullopt.
  std::optional<std::string> saved(const SecretId& id) {
    host::testing::wait_for_jobs(*store);
    auto got = secrets->read(id);
    if (!got || !*got) return std::nullopt;
    return std::string((*got)->view());
  }
  // Clicks the confirm button and waits for the dialog to go.
  bool commit(QPointer<shared::Dialog> dialog) {
    QTest::mouseClick(element<QAbstractButton>(dialog, "commit"), Qt::LeftButton);
    // The QPointer turns null when the closing dialog deletes itself. A refused save leaves the
    // dialog open, and the wait then ends with false after 60 seconds.
    return QTest::qWaitFor([&] { return !dialog; }, 60000);
  }

  static testsupport::PrivateKeyring* keyring;
  testsupport::TempDir dir{"korvane-credential-dialog"};
  std::shared_ptr<keychain::SecretServiceStore> secrets = std::make_shared<keychain::SecretServiceStore>();
  std::shared_ptr<host::HostStore> store;
  // Declared last, so destroyed first: a dialog still open goes with its window while the store,
  // the secrets and the folder exist.
  QWidget window;
};

testsupport::PrivateKeyring* CredentialDialogTest::keyring = nullptr;

// Takes one credential from a new password, through an edit, to an agent credential, and checks at
// each end what the keychain holds.
TEST_F(CredentialDialogTest, PasswordAndAgentCredentialsSaveAndEdit) {
  QPointer<shared::Dialog> dialog = open_credential_dialog(CredentialDialogMode::New, std::nullopt, store, &window);
  EXPECT_EQ(dialog->windowTitle(), "New credential");
  // The name input gets the focus from a zero timer, not during the call that opens the dialog, so
  // the test has to wait for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return element<QWidget>(dialog, "credential-name")->hasFocus(); }, 60000));
  EXPECT_TRUE(visible(dialog, "credential-password"));
  EXPECT_TRUE(visible(dialog, "credential-keychain-note"));
  EXPECT_FALSE(visible(dialog, "credential-agent-note"));
  EXPECT_FALSE(visible(dialog, "credential-usage"));
  QTest::keyClicks(element(dialog, "credential-name"), "db");
  QTest::keyClicks(element(dialog, "credential-password"), "pw1");
  ASSERT_TRUE(commit(dialog));
  ASSERT_EQ(store->data().credentials.size(), 1u);
  // A copy, not a reference: the later updates change the store's data, and the old keychain id is
  // needed at the end.
  const auto credential = store->data().credentials[0];
  EXPECT_EQ(saved(SecretId::credential(credential.keychain_id)), "pw1");

  // One host that uses the credential makes the usage note appear, with its singular text.
  store->update([&](hosts::HostData& d) {
    hosts::HostInput input;
    input.name = input.address = "one";
    input.credential_id = credential.id;
    (void)hosts::add_host(d, input);
  });
  dialog = open_credential_dialog(CredentialDialogMode::Edit, credential.id, store, &window);
  EXPECT_EQ(dialog->windowTitle(), "Edit credential");
  auto* password = element<shared::TextInput>(dialog, "credential-password");
  // The saved password arrives from a background read. Waiting for it shows that the edit starts
  // from a loaded secret before the kind changes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return password->text() == "pw1"; }, 60000)) << "the saved password loads";
  EXPECT_EQ(element<QLabel>(dialog, "credential-usage")->text(), "1 host uses this credential.");
  QTest::mouseClick(element<QAbstractButton>(dialog, "credential-kind-2"), Qt::LeftButton);
  EXPECT_TRUE(visible(dialog, "credential-agent-note"));
  EXPECT_EQ(element<QLabel>(dialog, "credential-agent-note")->text(),
            "Logs in with the keys in the SSH agent that SSH_AUTH_SOCK points to.");
  EXPECT_FALSE(visible(dialog, "credential-keychain-note"));
  EXPECT_FALSE(visible(dialog, "credential-password-field"));
  ASSERT_TRUE(commit(dialog));
  EXPECT_EQ(store->data().credentials[0].kind, CredentialKind::Agent);
  // Looks under the same keychain id that held "pw1" above, so this proves that the change of kind
  // removed the entry.
  EXPECT_FALSE(saved(SecretId::credential(credential.keychain_id))) << "an agent credential keeps no password";
}

// A second item for the entry makes every read of it fail: the dialog says so, and a save
// of another change leaves both items alone.
TEST_F(CredentialDialogTest, AFailedReadKeepsTheSavedPassword) {
  // The credential is added straight to the data without a password, so the two items planted
  // below are the only ones for its entry.
  const auto id = store->update([&](hosts::HostData& d) {
    return hosts::add_credential(d, {"db", "root", std::nullopt, CredentialKind::Password});
  });
  const std::string entry =
      keychain::format_secret_entry(SecretId::credential(store->data().find_credential(id)->keychain_id));
  ASSERT_EQ(keychain::testing::plant_item(entry, "one", "pw1"), "");
  ASSERT_EQ(keychain::testing::plant_item(entry, "two", "pw2"), "");

  QPointer<shared::Dialog> dialog = open_credential_dialog(CredentialDialogMode::Edit, id, store, &window);
  auto* note = element<QLabel>(dialog, "credential-keychain-note");
  ASSERT_TRUE(QTest::qWaitFor([&] { return note->text().startsWith("The saved secret couldn’t be read"); }, 60000))
      << note->text().toStdString();
  // The input stays empty because nothing could be loaded. Saving must not take that for a
  // password the user cleared.
  EXPECT_TRUE(element<shared::TextInput>(dialog, "credential-password")->text().isEmpty());
  auto* name = element<shared::TextInput>(dialog, "credential-name");
  name->selectAll();
  QTest::keyClicks(name, "db renamed");
  ASSERT_TRUE(commit(dialog));
  // The dialog can close before the keychain jobs end. Counting the items earlier could miss a
  // deletion still to come.
  host::testing::wait_for_jobs(*store);
  EXPECT_EQ(store->data().find_credential(id)->name, "db renamed");
  // Still two items means the save neither removed nor replaced one, and added no third.
  EXPECT_EQ(keychain::testing::count_items(entry), 2u) << "the save kept the entry it could not read";
}

// Follows a key from the dialog to a real login: the public line shown is authorized on the
// server, and the client then connects with the private key that was saved.
TEST_F(CredentialDialogTest, GeneratedKeysLogInToSshd) {
  testsupport::SshdServer sshd;
  ssh::testing::PeerWorld world;
  world.trust(sshd);
  struct Case {
    int algorithm;
    const char* passphrase;
  };
  // Ed25519 goes with a passphrase and RSA 4096 without one, so two rounds cover both algorithms
  // and both ways of saving.
  for (const Case& c : {Case{0, "dialog pass"}, Case{1, ""}}) {
    SCOPED_TRACE(c.algorithm);
    QPointer<shared::Dialog> dialog =
        open_credential_dialog(CredentialDialogMode::Generate, std::nullopt, store, &window);
    QTest::keyClicks(element(dialog, "credential-name"), "generated");
    if (c.algorithm == 1)
      QTest::mouseClick(element<QAbstractButton>(dialog, "credential-key-algorithm-1"), Qt::LeftButton);
    // Checked before the wait below, since the label disappears once the public key is there.
    EXPECT_TRUE(visible(dialog, "credential-public-key-pending"));
    auto* shown = element<QPlainTextEdit>(dialog, "credential-public-key");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isVisibleTo(dialog); }, 60000));
    // The credential's name becomes the comment at the end of the key line.
    EXPECT_TRUE(shown->toPlainText().endsWith(" generated"));
    const std::string public_line = shown->toPlainText().toStdString();
    QTest::keyClicks(element(dialog, "credential-passphrase"), c.passphrase);
    QTest::mouseClick(element<QAbstractButton>(dialog, "commit"), Qt::LeftButton);
    // Encrypting the key with a passphrase keeps the dialog open for a while with its saving note.
    // The check has to come right after the click, which is why commit(), with its built-in wait,
    // is not used here.
    if (*c.passphrase) {
      EXPECT_TRUE(visible(dialog, "credential-saving"));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 60000));

    // The store is shared by both rounds, so in the second it holds two credentials and the newest
    // is the last.
    const auto& credential = store->data().credentials.back();
    ASSERT_TRUE(credential.key_path);
    if (*c.passphrase) {
      // A passphrase is filed under the path of its key, unlike a password, which goes by the
      // credential's keychain id.
      EXPECT_EQ(saved(SecretId::passphrase(*credential.key_path)), c.passphrase);
    }
    // Authorizes the text exactly as the dialog showed it. The login can only work if that line
    // belongs to the saved private key.
    sshd.authorize(public_line);
    hosts::Id host_id = store->update([&](hosts::HostData& d) {
      hosts::HostInput input;
      input.name = "sshd";
      input.address = "127.0.0.1";
      input.port = sshd.port();
      input.username = sshd.user();
      input.credential_id = credential.id;
      return *hosts::add_host(d, input);
    });
    auto plan = hosts::ssh_target_of(store->data(), *store->data().find_host(host_id));
    ASSERT_TRUE(plan);
    // The login has to use the account the test server accepts, whatever user the plan took from
    // the host or the credential.
    plan->user = sshd.user();
    ssh::testing::TestClient client;
    // The test never hands the passphrase to the client; for the encrypted key it has to come out
    // of `secrets`.
    auto session = client.connect(world.request, *plan, secrets);
    EXPECT_TRUE(session) << sshd.log();
  }
}

// The key's comment is "c" while its credential is named "k", so the expected line also shows that
// the comment comes from the key file.
TEST_F(CredentialDialogTest, CopyingThePublicKeyOfAKeyFile) {
  auto key = keys::generate_private_key(keys::KeyAlgorithm::Ed25519);
  ASSERT_TRUE(key);
  const auto text = keys::encode_private_key(*key, "c", "");
  const auto path = dir.write("id_copy", text->view(), 0600);
  const auto with_key = store->update([&](hosts::HostData& d) {
    return hosts::add_credential(d, {"k", "root", path.string(), CredentialKind::Key});
  });
  const auto missing = store->update([&](hosts::HostData& d) {
    return hosts::add_credential(d, {"m", "root", (dir.path() / "nothing").string(), CredentialKind::Key});
  });
  // The newest notice's message, or an empty text while there is none, so the waits below can poll
  // it.
  auto last_toast = [&] {
    auto toasts = shared::testing::toasts(shared::notification_area(&window));
    return toasts.empty() ? QString() : toasts.back()->notification().message;
  };
  // Clears what an earlier test may have copied, so only this copy can fill the clipboard.
  QApplication::clipboard()->clear();
  copy_credential_public_key(&window, store, with_key);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !last_toast().isEmpty(); }, 60000));
  EXPECT_EQ(last_toast(), "Copied the public key");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), keys::public_key_line(*key, "c"));
  copy_credential_public_key(&window, store, missing);
  // The first notice may still be up, so the wait is for a different text and not just for one
  // that is not empty.
  ASSERT_TRUE(QTest::qWaitFor([&] { return last_toast() != "Copied the public key"; }, 60000));
  EXPECT_EQ(last_toast(),
            QString::fromStdString("Couldn’t read a public key from " + (dir.path() / "nothing").string()));
}

// Goes through the installed handlers, as an action from one of the window's views would, and not
// through the store directly.
TEST_F(CredentialDialogTest, DeletingAskedAndDone) {
  install_credential_handlers(&window, store);
  const auto id = store->update([&](hosts::HostData& d) {
    return hosts::add_credential(d, {"gone", "root", std::nullopt, CredentialKind::Password});
  });
  store->update([&](hosts::HostData& d) {
    for (int i = 0; i < 2; ++i) {
      hosts::HostInput input;
      input.name = input.address = "h" + std::to_string(i);
      input.credential_id = id;
      (void)hosts::add_host(d, input);
    }
  });
  ui::dispatch_action(
      &window, app::action_value(app::ActionId::DeleteCredential, app::RecordId{static_cast<std::uint64_t>(id)}));
  auto* ask = window.findChild<shared::Dialog*>("credential-delete-dialog");
  ASSERT_TRUE(ask);
  EXPECT_NE(ask->findChildren<QLabel*>().size(), 0);
  bool says = false;
  // The dialog has several labels, and the effect text may be in whichever one, so a single match
  // is enough.
  for (auto* label : ask->findChildren<QLabel*>()) says |= label->text().startsWith("2 hosts use this credential.");
  EXPECT_TRUE(says);
  ask->confirm();
  EXPECT_FALSE(store->data().find_credential(id));
  // Deleting the credential keeps both hosts and only clears their reference to it.
  for (const auto& h : store->data().hosts) EXPECT_FALSE(h.credential_id);

  ui::dispatch_action(&window,
                      app::action_value(app::ActionId::EditCredential, app::RecordId{static_cast<std::uint64_t>(id)}));
  EXPECT_FALSE(window.findChild<shared::Dialog*>("credential-dialog")) << "a gone credential opens nothing";
}

}  // namespace
}  // namespace korvane::credential

// The credential dialog on a session bus that offers no secrets service (none is started
// on demand): the secret inputs are disabled, the note says why, and a keychain write
// fails with the "no store" message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "credential/credential_dialog.h"
#include "credential/keychain_error_text.h"
#include "i18n/i18n.h"
#include "keychain/secret_service_store.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "testsupport/keyring.h"
#include "ui/element_id.h"

namespace korvane::credential {
namespace {

TEST(CredentialNoKeychain, InputsAreDisabledAndWritesSayNoStore) {
  testsupport::PrivateKeyring bus(testsupport::PrivateKeyring::Service::None);
  ASSERT_TRUE(bus.ready());
  i18n::set_locale("en");
  install_keychain_texts();
  auto secrets = std::make_shared<keychain::SecretServiceStore>();
  hosts::HostData data = hosts::empty_hosts_data();
  data.secrets = secrets;
  auto store = std::make_shared<host::HostStore>(std::move(data));
  QWidget window;
  window.show();
  auto* dialog = open_credential_dialog(CredentialDialogMode::New, std::nullopt, store, &window);
  auto* password = ui::find_element<shared::TextInput>(dialog, "credential-password");
  ASSERT_TRUE(password);
  EXPECT_FALSE(password->isEnabled());
  auto* note = ui::find_element<QLabel>(dialog, "credential-keychain-note");
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text(),
            "The system keychain isn’t available, so passwords can’t be saved on this computer and "
            "are asked for at each connection.");
  dialog->cancel();

  auto written = secrets->store(keychain::SecretId::credential("x"), base::SecretString("pw"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Couldn’t open the system keychain entry: the system keychain isn’t available");
}

}  // namespace
}  // namespace korvane::credential

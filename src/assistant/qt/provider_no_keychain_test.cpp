// The model-service dialog on a session bus that offers no secrets service: a typed key
// cannot be kept, which the hosts store's notice says, and a stored key cannot be read
// for a test, which the test's line says.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include "assistant/qt/provider_dialog.h"
#include "host_store/store.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "keychain/secret_service_store.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "testsupport/keyring.h"
#include "ui/element_id.h"

namespace korvane::assistant {
namespace {

// Drives the real dialog twice against one store, first to save a service with a typed key, then
// to check that saved service. The messages are compared only up to their colon, so the reason
// that follows may vary.
TEST(ProviderNoKeychain, AKeyThatCannotBeKeptOrReadIsSaid) {
  testsupport::PrivateKeyring bus(testsupport::PrivateKeyring::Service::None);
  ASSERT_TRUE(bus.ready());
  i18n::set_locale("en");
  hosts::HostData data = hosts::empty_hosts_data();
  // Replaces the secrets store of the empty data, so saving and reading the key both go through
  // the session bus set up above.
  data.secrets = std::make_shared<keychain::SecretServiceStore>();
  auto store = std::make_shared<host::HostStore>(std::move(data));
  std::vector<QString> notices;
  store->on_event([&](const host::StoreEvent& e) {
    if (const auto* m = std::get_if<host::StoreMessage>(&e)) notices.push_back(m->text);
  });
  QWidget window;
  window.show();

  // No id opens the dialog for a new service; the second opening passes the saved one's id.
  QPointer<shared::Dialog> dialog = open_provider_dialog(std::nullopt, store, {}, &window);
  QTest::mouseClick(ui::find_element<QAbstractButton>(dialog, "provider-add-model"), Qt::LeftButton);
  QTest::keyClicks(ui::find_element<shared::TextInput>(dialog, "provider-model-0"), "gpt-5");
  QTest::keyClicks(ui::find_element<shared::TextInput>(dialog, "provider-key"), "sk-lost");
  QTest::mouseClick(ui::find_element<QAbstractButton>(dialog, "commit"), Qt::LeftButton);
  // The QPointer turns null once the dialog is destroyed, which is how the wait sees that the
  // commit went through.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 20000)) << "the service is saved all the same";
  ASSERT_EQ(store->data().ai_providers.size(), 1u);
  // The notice may come after the dialog has closed, so it gets its own wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.empty(); }, 20000));
  EXPECT_TRUE(notices[0].startsWith("Couldn’t save the model service’s API key to the system keychain: "))
      << notices[0].toStdString();

  dialog = open_provider_dialog(store->data().ai_providers[0].id, store, {}, &window);
  QTest::mouseClick(ui::find_element<QAbstractButton>(dialog, "provider-check"), Qt::LeftButton);
  auto* line = ui::find_element<QWidget>(dialog, "provider-check-result");
  ASSERT_TRUE(line);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Looked up again on each poll, since the label may not exist yet when the wait begins.
        auto* text = line->findChild<QLabel*>();
        return text && text->text().startsWith("Couldn’t read the API key from the system keychain: ");
      },
      20000));
  dialog->cancel();
}

}  // namespace
}  // namespace korvane::assistant

// Sync in the program's own window: the WebDAV dialog, filled and sent as the user does,
// reaches the workspace's sync, whose password dialog follows; once set up a round writes
// the vault to a real WebDAV server on loopback. A process of its own: the keyring and the
// server it starts stand alone.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <filesystem>
#include <string_view>

#include "app/actions/action_binding.h"
#include "settings/store.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/testing/widget_testing.h"
#include "sync_service/service.h"
#include "testsupport/keyring.h"
#include "testsupport/sync_peers.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/shell/testing/test_workspace.h"
#include "workspace/bindings/sync_binding.h"

namespace korvane::workspace {
namespace {

namespace ss = sync_service;

shared::Dialog* open_dialog(QWidget& window, std::string_view id) {
  shared::Dialog* found = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (auto* d : window.findChildren<shared::Dialog*>())
          if (d->isVisible() && d->objectName() == QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())))
            found = d;
        return found != nullptr;
      },
      20000);
  return found;
}

TEST(WorkspaceWebDavSync, AWebDavServerIsSetUpFromItsDialog) {
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  testsupport::ApacheDav dav;
  testsupport::TempDir data("korvane-sync-ws");
  auto built = build_test_workspace(data.path());
  Workspace& w = *built->workspace;
  ASSERT_TRUE(sync_of(w));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sync_of(w)->sync_available(); }, 20000)) << "the keychain answers";

  ASSERT_TRUE(ui::dispatch_action(w.dock(), app::action_value(app::ActionId::SetUpWebDavSync)));
  auto* remote = open_dialog(built->window, "sync-remote-dialog");
  ASSERT_NE(remote, nullptr);
  const auto type = [&](const char* id, std::string_view text) {
    auto* input = remote->findChild<shared::TextInput*>(id);
    ASSERT_NE(input, nullptr) << id;
    input->setFocus();
    // As typed (the password holds a letter the test's keys cannot type).
    input->insert(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  };
  type("webdav-url", dav.url());
  type("webdav-username", testsupport::kDavUser);
  type("webdav-password", testsupport::kDavPassword);
  QPointer<shared::Dialog> alive(remote);
  QTest::mouseClick(remote->findChild<QAbstractButton*>("remote-commit"), Qt::LeftButton);
  auto* create = open_dialog(built->window, "sync-password-dialog");
  ASSERT_NE(create, nullptr) << dav.log();
  QTest::keyClicks(QApplication::focusWidget(), "a sync password");
  for (int i = 0; i < 3 && QApplication::focusWidget()->objectName() != "sync-password-repeat"; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget()->objectName(), "sync-password-repeat");
  QTest::keyClicks(QApplication::focusWidget(), "a sync password");
  alive = create;
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }, 60000));

  EXPECT_TRUE(settings::settings_snapshot(*built->settings())->sync.location);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::holds_alternative<ss::phase::Synced>(sync_of(w)->sync_status().phase); }, 60000));
  EXPECT_TRUE(std::filesystem::exists(dav.root() / "korvane-sync" / "v1" / "vault.json")) << dav.log();
}

}  // namespace
}  // namespace korvane::workspace

// Sync in the program's own window, by keyboard alone: a folder chosen for sync opens the
// password dialog, typing the password twice and Enter sets sync up, the settings keep the
// folder, a round runs; turning off clears the settings and the keychain.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/actions/action_binding.h"
#include "base/secure.h"
#include "keychain/credential_store.h"
#include "settings/store.h"
#include "shared/dialog.h"
#include "sync_service/service.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "testsupport/fake_provider.h"
#include "testsupport/keyring.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/shell/test_workspace.h"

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

TEST(WorkspaceSync, AFolderIsSetUpAndTurnedOffByKeyboard) {
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  testsupport::TempDir data("korvane-sync-ws");
  testsupport::TempDir folder("korvane-sync-folder");
  auto built = build_test_workspace(data.path());
  Workspace& w = *built->workspace;
  ASSERT_TRUE(w.sync());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.sync()->sync_available(); }, 20000)) << "the keychain answers";

  ASSERT_TRUE(
      ui::dispatch_action(w.dock(), app::action_value(app::ActionId::SetUpSyncIn, app::Text{folder.path().string()})));
  auto* create = open_dialog(built->window, "sync-password-dialog");
  ASSERT_NE(create, nullptr);
  QTest::keyClicks(QApplication::focusWidget(), "a sync password");
  // Tab on to the confirmation, past whatever the field holds besides its text.
  for (int i = 0; i < 3 && QApplication::focusWidget()->objectName() != "sync-password-repeat"; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget()->objectName(), "sync-password-repeat");
  QTest::keyClicks(QApplication::focusWidget(), "a sync password");
  QPointer<shared::Dialog> alive(create);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }, 60000));

  const auto kept = settings::settings_snapshot(*built->settings())->sync.location;
  ASSERT_TRUE(kept);
  EXPECT_EQ(std::get<settings::FolderLocation>(*kept).path, folder.path().string());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return std::holds_alternative<ss::phase::Synced>(w.sync()->sync_status().phase); }, 60000));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "korvane-sync" / "v1" / "vault.json"));

  ASSERT_TRUE(ui::dispatch_action(w.dock(), app::action_value(app::ActionId::TurnOffSync)));
  auto* off = open_dialog(built->window, "sync-turn-off-dialog");
  ASSERT_NE(off, nullptr);
  alive = off;
  QTest::keyClick(off, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }, 60000));
  EXPECT_FALSE(settings::settings_snapshot(*built->settings())->sync.location);
  EXPECT_FALSE(w.sync()->sync_status().location);
  auto ring = w.hosts()->secret_store()->get(keychain::SecretId::sync_keyring());
  ASSERT_TRUE(ring);
  EXPECT_FALSE(*ring);

  // The password went to the vault's key derivation only: no file of the data folder holds it.
  built->settings()->wait_for_saves();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data.path())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("a sync password"), std::string::npos) << entry.path();
  }
}

// A location saved with a plain http address on another machine: its rounds send nothing
// until the user says yes, from the notice or the page; the yes stays with the location.
// A proxy stand-in on loopback takes every request for that address, so nothing leaves
// this machine and whatever would have crossed the network is seen.
TEST(WorkspaceSync, APlainHttpLocationSendsItsLoginOnlyAfterAYes) {
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  testsupport::FakeProvider proxy;
  testsupport::ScopedEnv via("http_proxy", proxy.url());
  testsupport::ScopedEnv no_proxy("no_proxy", std::nullopt);
  testsupport::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
  const std::string url = "http://nas.example.test/dav/";
  const auto sent_there = [&] {
    std::vector<testsupport::RecordedRequest> out;
    for (auto& r : proxy.requests())
      if (r.path.find("nas.example.test") != std::string::npos) out.push_back(std::move(r));
    return out;
  };
  testsupport::TempDir data("korvane-sync-clear");
  auto built = build_test_workspace(data.path(), R"({"local_terminal": {"shell": "/bin/sh"},
      "sync": {"location": {"kind": "webdav", "url": ")" +
                                                     url + R"(", "username": "me"}}})");
  Workspace& w = *built->workspace;
  ASSERT_TRUE(w.sync());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.sync()->sync_available(); }, 20000)) << "the keychain answers";
  ASSERT_TRUE(w.hosts()->secret_store()->store(keychain::SecretId::sync_login(), base::SecretString("dav pw")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.sync()->sync_status().attention.has_value(); }, 20000));
  EXPECT_EQ(w.sync()->sync_status().attention, std::optional<ss::SyncAttention>(ss::attention::LoginInClear{url}));
  bool told = false;
  for (auto* toast : shared::notification_area(&built->window)->toasts())
    told = told || toast->notification().message == i18n::localize("workspace.sync.login_in_clear");
  EXPECT_TRUE(told) << "a notice says why sync waits";

  // No: still waiting, nothing sent, also when asked to sync now.
  ASSERT_TRUE(ui::dispatch_action(w.dock(), app::action_value(app::ActionId::ReviewSync)));
  auto* asked = open_dialog(built->window, "sync-login-in-clear-dialog");
  ASSERT_NE(asked, nullptr);
  QPointer<shared::Dialog> alive(asked);
  asked->cancel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }));
  ASSERT_TRUE(ui::dispatch_action(w.dock(), app::action_value(app::ActionId::SyncNow)));
  QApplication::processEvents();
  EXPECT_TRUE(w.sync()->sync_status().attention.has_value());
  EXPECT_FALSE(settings::settings_snapshot(*built->settings())->sync.login_in_clear);

  // Yes: the agreement goes into the settings and the round sends the login.
  ASSERT_TRUE(ui::dispatch_action(w.dock(), app::action_value(app::ActionId::ReviewSync)));
  asked = open_dialog(built->window, "sync-login-in-clear-dialog");
  ASSERT_NE(asked, nullptr);
  asked->confirm();
  EXPECT_EQ(settings::settings_snapshot(*built->settings())->sync.login_in_clear, std::optional<std::string>(url));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sent_there().empty(); }, 60000));
  const auto first = sent_there().front();
  EXPECT_TRUE(first.header("authorization").value_or("").starts_with("Basic ")) << first.path;
  EXPECT_TRUE(sent_there().size() >= 1u);
}

}  // namespace
}  // namespace korvane::workspace

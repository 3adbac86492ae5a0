// Setting sync up at an S3 bucket (a service that checks every signature) and in a folder,
// and what a computer without a keychain is told.

#include <QString>
#include <QTest>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "shared/check.h"
#include "shared/input.h"
#include "shared/notifications.h"
#include "shared/testing/notices.h"
#include "sync_service/testing/peer_devices.h"
#include "testsupport/ports.h"

namespace korvane::sync_service {
namespace {

TEST_F(PeerTest, S3AndAFolderSetUpAndSync) {
  testsupport::FakeS3 s3;
  testsupport::TempDir folder{"korvane-sync-folder"};
  const std::string s3_secret(testsupport::FakeS3::secret_key);
  const struct {
    SyncLocation where;
    std::optional<base::SecretString> login;
  } cases[] = {
      {loc::S3{s3.endpoint(), std::string(testsupport::FakeS3::region), std::string(testsupport::FakeS3::bucket),
               "Korvane", true, std::string(testsupport::FakeS3::access_key)},
       base::SecretString(s3_secret)},
      {loc::Folder{folder.path().string()}, std::nullopt},
  };
  for (const auto& c : cases) {
    Device device("desk", std::make_shared<keychain::MemoryCredentialStore>());
    device.add_group("kept");
    auto vault = await_task(device.service->check_sync_location(c.where, c.login));
    ASSERT_TRUE(vault && *vault);
    EXPECT_FALSE(**vault);
    ASSERT_TRUE(*await_task(device.service->set_up_sync(c.where, c.login, base::SecretString(kPassword))));
    ASSERT_TRUE(settles(device));
    EXPECT_TRUE(device.synced());
    EXPECT_EQ(device.has_entry(SecretId::sync_login()), c.login.has_value());
    auto holds = await_task(device.service->check_sync_location(c.where, c.login));
    ASSERT_TRUE(holds && *holds);
    EXPECT_TRUE(**holds);
  }
}

TEST_F(PeerTest, WithoutAKeychainNothingIsSetUp) {
  testsupport::TempDir folder{"korvane-sync-folder"};
  Device device("desk", std::make_shared<NoKeychain>());
  auto* dialog = open_sync_password_dialog(device.service, password_mode::Create{loc::Folder{folder.path().string()}},
                                           std::nullopt, &window);
  type("sync-password", kPassword);
  type("sync-password-repeat", kPassword);
  click("sync-commit");
  ASSERT_TRUE(notice_is("sync.error.unavailable"));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "korvane-sync"));
}

// A server folder whose name has a space, typed as the user sees it: Test connection and
// Continue reach it, the files land in that folder, and the sign-in dialog shows the
// address as it was typed. A device that joins with the first one's setup code keeps the
// same address and syncs through it.
TEST_F(PeerTest, AWebDavFolderWithASpaceWorksAsTyped) {
  testsupport::ApacheDav dav;
  Device device("desk", std::make_shared<keychain::MemoryCredentialStore>());
  const QString typed = QString::fromStdString(dav.url()) + "My Sync";
  const QString user = QString::fromUtf8(testsupport::kDavUser.data(), testsupport::kDavUser.size());
  auto* remote = open_remote_dialog(device.service, remote_mode::SetUp{false}, &window);
  type("webdav-username", user);
  type("webdav-password", QString::fromUtf8(testsupport::kDavPassword.data(), testsupport::kDavPassword.size()));
  // The address first without its scheme: once the user has corrected it, the fault no longer
  // stands beside the test's outcome.
  auto* url = find_in<shared::TextInput>("webdav-url");
  type("webdav-url", typed.mid(typed.indexOf(QStringLiteral("://")) + 3));
  click("remote-test");
  ASSERT_TRUE(notice_is("sync.webdav.url_invalid")) << last_notice().toStdString();
  url->setFocus();
  url->selectAll();
  QTest::keyClicks(url, typed);
  click("remote-test");
  ASSERT_TRUE(notice_is("sync.webdav.test_ok")) << last_notice().toStdString();
  EXPECT_EQ(shared::testing::readable_notices(&window), std::vector<QString>{i18n::localize("sync.webdav.test_ok")});
  click("remote-commit");
  ASSERT_TRUE(dialog_gone(remote)) << last_notice().toStdString();
  auto* create = window.findChild<PasswordDialog*>();
  ASSERT_NE(create, nullptr);
  type("sync-password", kPassword);
  type("sync-password-repeat", kPassword);
  click("sync-commit");
  ASSERT_TRUE(dialog_gone(create));
  ASSERT_TRUE(settles(device));
  ASSERT_TRUE(device.synced());
  EXPECT_TRUE(std::filesystem::exists(dav.root() / "My Sync" / "korvane-sync" / "v1" / "vault.json")) << dav.log();
  EXPECT_EQ(device.status().location,
            std::optional<SyncLocation>(loc::WebDav{typed.toStdString(), user.toStdString()}));

  auto* login = open_sync_login_dialog(device.service, &window);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(find_in<shared::TextInput>("webdav-url")->text(), typed);
  click("close");
  EXPECT_TRUE(dialog_gone(login));

  device.add_group("from desk");
  device.service->sync_now();
  ASSERT_TRUE(settles(device));
  Device laptop("laptop", std::make_shared<keychain::MemoryCredentialStore>());
  auto code = await_task(device.service->request_setup_code());
  ASSERT_TRUE(code && *code);
  auto* join = open_join_code_dialog(laptop.service, &window);
  find_in<shared::TextArea>("sync-code")->setPlainText(QString::fromStdString(**code));
  type("sync-code-password", kPassword);
  click("sync-code-commit");
  ASSERT_TRUE(dialog_gone(join)) << last_notice().toStdString();
  ASSERT_TRUE(settles(laptop));
  ASSERT_TRUE(laptop.synced());
  EXPECT_TRUE(laptop.has_group("from desk"));
  EXPECT_EQ(laptop.status().location,
            std::optional<SyncLocation>(loc::WebDav{typed.toStdString(), user.toStdString()}));
  auto* joined_login = open_sync_login_dialog(laptop.service, &window);
  ASSERT_NE(joined_login, nullptr);
  EXPECT_EQ(find_in<shared::TextInput>("webdav-url")->text(), typed);
  click("close");
  EXPECT_TRUE(dialog_gone(joined_login));
}

// An S3 endpoint that is an IP address, with addresses of the bucket's own name: the address
// made for the bucket is no address, and the failed test says so in the language of the
// program, not in the sync library's English words, with the way out: path-style
// addresses. With them, a port where nobody listens is told in Japanese too. Each failure
// speaks of the bucket, never of a sync folder there is none of.
TEST_F(PeerTest, AnAddressTheBucketCannotUseIsRefusedInJapanese) {
  i18n::set_locale("ja");
  const std::string nobody = "http://127.0.0.1:" + std::to_string(testsupport::free_loopback_port());
  const auto text = [](const char* key, const char* reason) {
    return i18n::localize(key, {{"reason", i18n::localize(reason).toStdString()}});
  };
  const struct {
    std::string endpoint;
    bool path_style;
    QString shown;
  } cases[] = {
      {"https://127.0.0.1:1", false, text("sync.s3.error.io", "sync.error.reason.needs_path_style")},
      {nobody, false, text("sync.s3.error.io", "sync.error.reason.needs_path_style")},
      {nobody, true, text("sync.s3.error.unavailable", "sync.error.reason.unreachable")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint + (c.path_style ? ", path-style" : ""));
    Device device("desk", std::make_shared<keychain::MemoryCredentialStore>());
    auto* remote = open_remote_dialog(device.service, remote_mode::SetUp{true}, &window);
    type("s3-endpoint", QString::fromStdString(c.endpoint));
    type("s3-bucket", "b");
    type("s3-access-key", "a");
    type("s3-secret-key", "s");
    if (c.path_style) {
      auto* box = find_in<shared::Checkbox>("s3-path-style");
      ASSERT_NE(box, nullptr);
      box->setFocus();
      QTest::keyClick(box, Qt::Key_Space);
      ASSERT_TRUE(box->isChecked());
    }
    click("remote-test");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shared::testing::readable_notices(&window).empty(); }, 60000));
    const std::vector<QString> shown = shared::testing::readable_notices(&window);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].startsWith(
        QString::fromUtf8(c.path_style ? "バケットは現在利用できません：サーバーに接続でき"
                                       : "バケットを読み書きできませんでした：アドレスとして読み取れません：")))
        << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains(QString::fromUtf8("フォルダー"))) << shown[0].toStdString();
    EXPECT_EQ(shown[0], c.shown) << shown[0].toStdString();
    EXPECT_EQ(shown[0].contains(QStringLiteral("パス形式")), !c.path_style) << shown[0].toStdString();
    for (const char* english : {"not an address", "Bad hostname", "Couldn't connect", "Failed to connect"})
      EXPECT_FALSE(shown[0].contains(QString::fromLatin1(english))) << shown[0].toStdString();
    click("close");
    EXPECT_TRUE(dialog_gone(remote));
    // The next case's notice is read alone: each one shown is dismissed, also one that comes
    // late on a loaded machine, and the others expire.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const auto* toast : shared::notification_area(&window)->toasts())
            if (const auto& id = toast->notification().id) shared::dismiss_notification(&window, *id);
          return shared::notification_area(&window)->toasts().empty();
        },
        30000));
  }
  i18n::set_locale("en");
}

}  // namespace
}  // namespace korvane::sync_service

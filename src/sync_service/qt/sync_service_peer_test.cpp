// The sync as two computers use it, against real peers on loopback: a WebDAV server
// (apache2 with mod_dav), an S3 service that checks every signature, a folder, and the
// system keychain on a private bus. Each computer is a data folder with its own hosts
// database and sync service; the second keeps its secrets in memory, as one keychain
// would otherwise hold both computers' entries.

#include "sync_service/testing/peer_devices.h"

namespace korvane::sync_service {
namespace {

TEST_F(PeerTest, TwoComputersSyncThroughWebDavFromSetUpToTurningOff) {
  ::testing::internal::CaptureStderr();
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  testsupport::ApacheDav dav;
  Device a("desk", keychain::new_secret_service_store());
  Device b("laptop", std::make_shared<keychain::MemoryCredentialStore>());
  a.add_group("from desk");

  // Set up on A through the remote dialog; a wrong WebDAV password is refused first.
  auto* remote = open_remote_dialog(a.service, remote_mode::SetUp{false}, &window);
  type("webdav-url", QString::fromStdString(dav.url()));
  type("webdav-username", QString::fromUtf8(testsupport::kDavUser.data(), testsupport::kDavUser.size()));
  type("webdav-password", "not the password");
  click("remote-commit");
  ASSERT_TRUE(notice_is("sync.error.store.unauthorized"));
  type("webdav-password", QString::fromUtf8(testsupport::kDavPassword.data(), testsupport::kDavPassword.size()));
  click("remote-commit");
  ASSERT_TRUE(dialog_gone(remote));
  auto* create = window.findChild<PasswordDialog*>();
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->windowTitle(), "Set up sync");
  type("sync-password", kPassword);
  type("sync-password-repeat", kPassword);
  click("sync-commit");
  ASSERT_TRUE(dialog_gone(create));
  ASSERT_TRUE(settles(a));
  ASSERT_TRUE(a.synced()) << sync_error_text(std::get<phase::Failed>(a.status().phase).error).toStdString();
  EXPECT_TRUE(a.has_entry(SecretId::sync_login()));

  // A's code joins B; a wrong password is named as the code's.
  auto code = await_task(a.service->request_setup_code());
  ASSERT_TRUE(code && *code);
  auto* join = open_join_code_dialog(b.service, &window);
  find_in<shared::TextArea>("sync-code")->setPlainText(QString::fromStdString(**code));
  type("sync-code-password", "wrong");
  click("sync-code-commit");
  ASSERT_TRUE(notice_is("sync.error.setup_code_wrong_password"));
  type("sync-code-password", kPassword);
  click("sync-code-commit");
  ASSERT_TRUE(dialog_gone(join));
  ASSERT_TRUE(settles(b));
  ASSERT_TRUE(b.synced());
  EXPECT_TRUE(b.has_group("from desk"));
  EXPECT_EQ(b.status().location, a.status().location);

  // A changes the password: B must enter the new one, and then syncs on.
  ASSERT_TRUE(*await_task(a.service->change_sync_password(base::SecretString(kNewPassword))));
  ASSERT_TRUE(settles(a));
  b.service->sync_now();
  ASSERT_TRUE(settles(b));
  ASSERT_EQ(b.status().attention, std::optional<SyncAttention>(attention::NeedsPassword{}));
  auto* again = open_sync_password_dialog(
      b.service, password_mode::Unlock{*b.status().location, UnlockReason::NewPassword}, std::nullopt, &window);
  type("sync-password", kNewPassword);
  click("sync-commit");
  ASSERT_TRUE(dialog_gone(again));
  ASSERT_TRUE(settles(b));
  EXPECT_TRUE(b.synced());
  EXPECT_FALSE(b.status().attention);

  // A removes B: B is told, and rejoins.
  a.service->sync_now();
  ASSERT_TRUE(settles(a));
  ASSERT_EQ(a.status().devices.size(), 1u);
  ASSERT_TRUE(*await_task(a.service->remove_sync_device(a.status().devices[0].device.text)));
  EXPECT_TRUE(a.status().devices.empty());
  b.service->sync_now();
  ASSERT_TRUE(settles(b));
  ASSERT_EQ(b.status().attention, std::optional<SyncAttention>(attention::Removed{}));
  b.service->agree_to_rejoin();
  b.service->request_sync();
  ASSERT_TRUE(settles(b));
  EXPECT_TRUE(b.synced());

  // Off on both, with and without deleting the own file: no keychain entry is left.
  for (Device* device : {&a, &b}) {
    ASSERT_TRUE(*await_task(device->service->turn_off_sync(device == &a)));
    EXPECT_FALSE(device->has_entry(SecretId::sync_keyring()));
    EXPECT_FALSE(device->has_entry(SecretId::sync_login()));
    EXPECT_TRUE(std::holds_alternative<phase::Off>(device->status().phase));
  }

  // Neither password, nor the WebDAV one, was written anywhere in the clear.
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (Device* device : {&a, &b}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(device->data.path())) {
      if (!entry.is_regular_file()) continue;
      const std::string text = file_text(entry.path());
      for (std::string_view secret :
           {std::string_view(kPassword), std::string_view(kNewPassword), testsupport::kDavPassword})
        EXPECT_EQ(text.find(secret), std::string::npos) << entry.path() << " holds " << secret;
    }
  }
  for (std::string_view secret :
       {std::string_view(kPassword), std::string_view(kNewPassword), testsupport::kDavPassword})
    EXPECT_EQ(err.find(secret), std::string::npos);
}

}  // namespace
}  // namespace korvane::sync_service

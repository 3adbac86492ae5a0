// Sync in the program's own window, by keyboard alone: a folder chosen for sync opens the
// password dialog, typing the password twice and Enter sets sync up, the settings keep the
// folder, a round runs; turning off clears the settings and the keychain.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/actions/action_binding.h"
#include "base/base64.h"
#include "base/read_rest.h"
#include "base/secure.h"
#include "hosts/sync/blocking_steps.h"
#include "keychain/credential_store.h"
#include "shared/testing/widget_testing.h"
#include "sync/key_ring.h"
#include "settings/store.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "sync_service/service.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "testsupport/keyring.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/shell/testing/test_workspace.h"
#include "workspace/bindings/sync_binding.h"
#include "settings/testing/wait_for_saves.h"
#include "shared/testing/notices.h"

namespace korvane::workspace {
namespace {

namespace ss = sync_service;

// A proxy stand-in on 127.0.0.1: it keeps the head of every request it takes (WebDAV's
// methods included) and answers each with 404.
class RequestHeads {
 public:
  RequestHeads() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("the stand-in cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RequestHeads() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> heads() const {
    std::lock_guard hold(mutex_);
    return heads_;
  }

 private:
  void serve() {
    while (!stopping_) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const auto got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      {
        std::lock_guard hold(mutex_);
        heads_.push_back(head.substr(0, head.find("\r\n\r\n")));
      }
      constexpr std::string_view kAnswer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)::send(client, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
};

// Presses a dialog's button as the user does, so that a button that is not wired fails.
void click_button(QWidget* dialog, std::string_view id) {
  auto* button = ui::find_element<QAbstractButton>(dialog, id);
  ASSERT_NE(button, nullptr) << id;
  ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
  QTest::mouseClick(button, Qt::LeftButton);
}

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

// One bus for the program: libsecret keeps the first it meets.
class WorkspaceSync : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { keyring = new testsupport::PrivateKeyring(); }
  static void TearDownTestSuite() {
    delete keyring;
    keyring = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(keyring->ready()); }
  static testsupport::PrivateKeyring* keyring;
};
testsupport::PrivateKeyring* WorkspaceSync::keyring = nullptr;

TEST_F(WorkspaceSync, AFolderIsSetUpAndTurnedOffByKeyboard) {
  testsupport::TempDir data("korvane-sync-ws");
  testsupport::TempDir folder("korvane-sync-folder");
  auto built = build_test_workspace(data.path());
  Workspace& w = *built->workspace;
  ASSERT_TRUE(sync_of(w));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sync_of(w)->sync_available(); }, 20000)) << "the keychain answers";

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
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }, 60000));

  const auto kept = settings::settings_snapshot(*built->settings())->sync.location;
  ASSERT_TRUE(kept);
  EXPECT_EQ(std::get<settings::FolderLocation>(*kept).path, folder.path().string());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::holds_alternative<ss::phase::Synced>(sync_of(w)->sync_status().phase); }, 60000));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "korvane-sync" / "v1" / "vault.json"));

  ASSERT_TRUE(ui::dispatch_action(w.dock(), app::action_value(app::ActionId::TurnOffSync)));
  auto* off = open_dialog(built->window, "sync-turn-off-dialog");
  ASSERT_NE(off, nullptr);
  alive = off;
  QTest::keyClick(off, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }, 60000));
  EXPECT_FALSE(settings::settings_snapshot(*built->settings())->sync.location);
  EXPECT_FALSE(sync_of(w)->sync_status().location);
  auto ring = w.hosts()->secret_store()->get(keychain::SecretId::sync_keyring());
  ASSERT_TRUE(ring);
  EXPECT_FALSE(*ring);

  // The password went to the vault's key derivation only: no file of the data folder holds it.
  settings::testing::wait_for_saves(*built->settings());
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data.path())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text = base::read_rest(in);
    EXPECT_EQ(text.find("a sync password"), std::string::npos) << entry.path();
  }
}

// "Choose folder…" starts in the user's home folder, wherever the program was started.
TEST_F(WorkspaceSync, TheFolderChooserStartsAtHome) {
  testsupport::TempDir data("korvane-sync-ws");
  testsupport::TempDir home("korvane-sync-home");
  testsupport::ScopedEnv home_env("HOME", home.path().string());
  ASSERT_NE(std::filesystem::current_path(), home.path());
  auto built = build_test_workspace(data.path());
  Workspace& w = *built->workspace;
  ASSERT_TRUE(QTest::qWaitFor([&] { return sync_of(w)->sync_available(); }, 20000)) << "the keychain answers";
  // The chooser may wait in a loop of its own: it is read, then dismissed, from a timer.
  std::optional<std::filesystem::path> shown;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    for (auto* chooser : built->window.findChildren<QFileDialog*>())
      if (chooser->isVisible()) {
        shown = std::filesystem::path(chooser->directory().absolutePath().toStdString());
        chooser->reject();
      }
  });
  look.start(50);
  ASSERT_TRUE(ui::dispatch_action(w.dock(), app::action_value(app::ActionId::SetUpSync)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 20000));
  EXPECT_EQ(*shown, home.path());
}

// A location saved with a plain http address on another machine: its rounds send nothing
// until the user says yes, from the notice or the page; the yes stays with the location.
// A proxy stand-in on loopback takes every request for that address, so nothing leaves
// this machine and whatever would have crossed the network is seen.
TEST_F(WorkspaceSync, APlainHttpLocationSendsItsLoginOnlyAfterAYes) {
  RequestHeads proxy;
  testsupport::ScopedEnv via("http_proxy", proxy.url());
  testsupport::ScopedEnv no_proxy("no_proxy", std::nullopt);
  testsupport::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
  const std::string url = "http://nas.example.test/dav/";
  const auto sent_there = [&] {
    std::vector<std::string> out;
    for (auto& head : proxy.heads())
      if (head.find("nas.example.test") != std::string::npos) out.push_back(std::move(head));
    return out;
  };
  testsupport::TempDir data("korvane-sync-clear");
  auto built = build_test_workspace(data.path(), R"({"local_terminal": {"shell": "/bin/sh"},
      "sync": {"location": {"kind": "webdav", "url": ")" +
                                                     url + R"(", "username": "me"}}})");
  Workspace& w = *built->workspace;
  ASSERT_TRUE(sync_of(w));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sync_of(w)->sync_available(); }, 20000)) << "the keychain answers";
  // A login and a key ring, as a computer that synced there before has them.
  ASSERT_TRUE(w.hosts()->secret_store()->store(keychain::SecretId::sync_login(), base::SecretString("dav pw")));
  sync::SyncKeyRing ring;
  ring.keys[1] = sync::Key32{};
  ring.current = 1;
  ASSERT_TRUE(hosts::sync_worker::save_key_ring(*w.hosts()->secret_store(), ring));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sync_of(w)->sync_status().attention.has_value(); }, 20000));
  EXPECT_EQ(sync_of(w)->sync_status().attention, std::optional<ss::SyncAttention>(ss::attention::LoginInClear{url}));
  bool told = false;
  for (auto* toast : shared::testing::toasts(shared::notification_area(&built->window)))
    told = told || toast->notification().message == i18n::localize("workspace.sync.login_in_clear");
  EXPECT_TRUE(told) << "a notice says why sync waits";

  // No: still waiting, nothing sent, also when asked to sync now.
  ASSERT_TRUE(ui::dispatch_action(w.dock(), app::action_value(app::ActionId::ReviewSync)));
  auto* asked = open_dialog(built->window, "sync-login-in-clear-dialog");
  ASSERT_NE(asked, nullptr);
  // The question says what the warning says: the warning is not drawn over it, where its
  // Review… would ask again over the question.
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
  for (auto* toast : shared::testing::toasts(shared::notification_area(&built->window)))
    EXPECT_EQ(toast->window(), &built->window) << toast->notification().message.toStdString();
  QPointer<shared::Dialog> alive(asked);
  click_button(asked, "close");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }));
  ASSERT_TRUE(ui::dispatch_action(w.dock(), app::action_value(app::ActionId::SyncNow)));
  QApplication::processEvents();
  EXPECT_TRUE(sync_of(w)->sync_status().attention.has_value());
  EXPECT_FALSE(settings::settings_snapshot(*built->settings())->sync.login_in_clear);
  EXPECT_TRUE(sent_there().empty()) << sent_there().front();

  // Yes: the agreement goes into the settings and the round sends the login.
  ASSERT_TRUE(ui::dispatch_action(w.dock(), app::action_value(app::ActionId::ReviewSync)));
  asked = open_dialog(built->window, "sync-login-in-clear-dialog");
  ASSERT_NE(asked, nullptr);
  click_button(asked, "confirm");
  EXPECT_EQ(settings::settings_snapshot(*built->settings())->sync.login_in_clear, std::optional<std::string>(url));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sent_there().empty(); }, 60000));
  const auto first = sent_there().front();
  EXPECT_NE(first.find("\r\nAuthorization: Basic " + base::base64_encode("me:dav pw") + "\r\n"), std::string::npos)
      << first;
}

// The visible sync notices that say `key`.
int shown_notices(QWidget& window, std::string_view key) {
  int count = 0;
  for (auto* toast : shared::testing::toasts(shared::notification_area(&window)))
    if (toast->isVisible() && toast->notification().message == i18n::localize(key)) ++count;
  return count;
}

// "The sync password was changed on another device…" stays while sync waits for it, and
// goes once the password entered from the settings' button (not the notice's own) syncs.
TEST_F(WorkspaceSync, APasswordWarningClosesOnceTheRightPasswordSyncs) {
  testsupport::TempDir data("korvane-sync-ws");
  testsupport::TempDir folder("korvane-sync-folder");
  auto built = build_test_workspace(data.path());
  Workspace& w = *built->workspace;
  ASSERT_TRUE(QTest::qWaitFor([&] { return sync_of(w)->sync_available(); }, 20000)) << "the keychain answers";
  std::optional<bool> set_up;
  sync_of(w)
      ->set_up_sync(sync::location::Folder{folder.path().string()}, std::nullopt, base::SecretString("a sync password"))
      .then([&](ss::Outcome<void> made) { set_up = made.has_value(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return set_up.has_value(); }, 60000));
  ASSERT_TRUE(*set_up);
  const auto synced = [&] {
    const auto status = sync_of(w)->sync_status();
    return std::holds_alternative<ss::phase::Synced>(status.phase) && !status.busy;
  };
  ASSERT_TRUE(QTest::qWaitFor(synced, 60000));

  // Without its key ring this computer must be given the password again.
  ASSERT_TRUE(w.hosts()->secret_store()->forget(keychain::SecretId::sync_keyring()));
  ASSERT_TRUE(ui::dispatch_action(w.dock(), app::action_value(app::ActionId::SyncNow)));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return shown_notices(built->window, "workspace.sync.needs_password") == 1; }, 60000));
  EXPECT_EQ(sync_of(w)->sync_status().attention, std::optional<ss::SyncAttention>(ss::attention::NeedsPassword{}));

  ASSERT_TRUE(ui::dispatch_action(w.dock(), app::action_value(app::ActionId::ReviewSync)));
  auto* unlock = open_dialog(built->window, "sync-password-dialog");
  ASSERT_NE(unlock, nullptr);
  EXPECT_EQ(shown_notices(built->window, "workspace.sync.needs_password"), 1) << "only its own button closes it";
  auto* field = ui::find_element<shared::TextInput>(unlock, "sync-password");
  ASSERT_NE(field, nullptr);
  field->setText("a sync password");
  QPointer<shared::Dialog> alive(unlock);
  click_button(unlock, "sync-commit");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(alive); }, 60000));
  ASSERT_TRUE(QTest::qWaitFor(synced, 60000));
  EXPECT_FALSE(sync_of(w)->sync_status().attention);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_notices(built->window, "workspace.sync.needs_password") == 0; }))
      << "the warning outstays its cause";
}

}  // namespace
}  // namespace korvane::workspace

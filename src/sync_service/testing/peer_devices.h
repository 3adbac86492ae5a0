/*
 * Builds whole devices around the real hosts worker and drives the sync dialogs as a user would.
 * Each Device wires its host store, credential store and service together in its constructor, and
 * tests then read its state through the small queries. The waiting helpers run the Qt event loop
 * until a condition holds or a limit passes, so answers due on the UI thread can arrive meanwhile.
 * PeerTest finds controls by element id inside the visible dialogs of its window.
 */
#pragma once

// What the sync's peer tests share: a computer as a data folder with its own hosts
// database, credential store and sync service, and a window whose dialogs the test drives.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <fstream>
#include <sstream>

#include "host_store/store.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "keychain/credential_store.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/notifications.h"
#include "shared/testing/widget_testing.h"
#include "sync_service/device_info.h"
#include "sync_service/error_text.h"
#include "sync_service/hosts_worker.h"
#include "sync_service/qt/code_dialogs.h"
#include "sync_service/qt/password_dialog.h"
#include "sync_service/qt/remote_dialog.h"
#include "sync_service/runtime.h"
#include "testsupport/keyring.h"
#include "testsupport/sync_peers.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "shared/testing/notices.h"

namespace korvane::sync_service {

namespace loc = sync::location;
using keychain::SecretId;
using namespace std::chrono_literals;

constexpr char kPassword[] = "first sync password";
constexpr char kNewPassword[] = "second sync password";

// Reports itself unavailable but otherwise keeps the in-memory store's behaviour.
class NoKeychain final : public keychain::MemoryCredentialStore {
 public:
  bool available() const override { return false; }
};

struct Device {
  SyncThreads threads;  // stopped last, on the test's thread
  testsupport::TempDir data{"korvane-device"};
  std::shared_ptr<keychain::CredentialStore> secrets;
  std::shared_ptr<host::HostStore> hosts;
  std::shared_ptr<SyncService> service;

  Device(std::string name, std::shared_ptr<keychain::CredentialStore> store) : secrets(std::move(store)) {
    auto started = hosts::start_host_data(data.path());
    // Set before the data moves into the HostStore, so the store is built with the credential
    // store that the test passed in and can still inspect through `secrets`.
    started.data.secrets = secrets;
    hosts = std::make_shared<host::HostStore>(std::move(started.data));
    service = SyncService::create(hosts, hosts_sync_worker(threads.ui_runtime()), threads.ui_runtime());
    service->set_sync_context(new_sync_context("Korvane/test", {std::move(name), "linux", "1.0"}));
  }
  ServiceStatus status() const { return service->sync_status(); }
  // Both parts are needed: the phase can read Synced while the service is busy with another
  // request.
  bool synced() const { return std::holds_alternative<phase::Synced>(status().phase) && !status().busy; }
  bool has_entry(const SecretId& id) const {
    auto got = secrets->get(id);
    // A failed read and a missing entry both give false.
    return got && got->has_value();
  }
  void add_group(const std::string& name) {
    hosts->update([&](hosts::HostData& d) { (void)hosts::add_group(d, name, std::nullopt); });
  }
  bool has_group(const std::string& name) const {
    return std::ranges::any_of(hosts->data().groups, [&](const auto& g) { return g.name == name; });
  }
};

// Waits for the service to settle after a request: a round ran and nothing is busy.
inline bool settles(Device& device, std::chrono::milliseconds limit = 120s) {
  // The condition is tested before any waiting, so an already idle device returns at once. A
  // failed round settles too; use synced() to tell success.
  return QTest::qWaitFor(
      [&] { return !device.status().busy && !std::holds_alternative<phase::Syncing>(device.status().phase); },
      static_cast<int>(limit.count()));
}

template <class T>
std::optional<Outcome<T>> await_task(SyncTask<T> task, std::chrono::milliseconds limit = 120s) {
  std::optional<Outcome<T>> got;
  // For a task that is already complete the handler runs inside this call, and the wait below ends
  // immediately.
  task.then([&got](Outcome<T> value) { got = std::move(value); });
  (void)QTest::qWaitFor([&] { return got.has_value(); }, static_cast<int>(limit.count()));
  // Empty means that no answer came within the limit; a refused operation gives a filled optional
  // holding an error.
  return got;
}

inline std::string file_text(const std::filesystem::path& path) {
  // Binary mode keeps line endings as stored, so texts compare byte for byte. A file that can't be
  // opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct PeerTest : ::testing::Test {
  QWidget window;
  void SetUp() override {
    // Fixes the language that notices are compared in.
    i18n::set_locale("en");
    window.resize(900, 700);
    // A child dialog counts as visible only while its window is shown, and find_in skips the
    // others.
    window.show();
  }
  QString last_notice() {
    auto toasts = shared::testing::toasts(shared::notification_area(&window));
    return toasts.empty() ? QString() : toasts.back()->notification().message;
  }
  template <class T = QWidget>
  T* find_in(std::string_view id) {
    // Dialogs that are closed but not yet deleted are still children of the window, hence the
    // visibility check. The first visible dialog holding the id wins.
    for (auto* dialog : window.findChildren<shared::Dialog*>())
      if (dialog->isVisible())
        if (auto* found = ui::find_element<T>(dialog, id)) return found;
    return nullptr;
  }
  void type(std::string_view id, const QString& text) {
    auto* input = find_in<shared::TextInput>(id);
    // A fatal assertion in a helper returns from the helper alone; the calling test carries on.
    ASSERT_NE(input, nullptr) << id;
    input->setText(text);
  }
  void click(std::string_view id) {
    auto* button = find_in<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  bool notice_is(std::string_view key) {
    // Localized without arguments, so this suits keys whose text has no placeholders. Only the
    // last notice is compared, so a newer one hides the match.
    const QString wanted = i18n::localize(key);
    return QTest::qWaitFor([&] { return last_notice() == wanted; }, 60000);
  }
  bool dialog_gone(shared::Dialog* dialog) {
    // Becomes null if the dialog is destroyed during the wait, where the raw pointer would dangle.
    QPointer<shared::Dialog> alive(dialog);
    return QTest::qWaitFor([&] { return shared::testing::closed(alive); }, 120000);
  }
};

}  // namespace korvane::sync_service

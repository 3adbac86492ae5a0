#pragma once

// The window's hosts store for the editor's tests and benchmark, over the credential store
// the test hands in (memory, or a keyring on a private bus): records are set up through
// its update, and `settle` waits until the keychain jobs started so far have run and their
// results reached the UI thread.

#include <QCoreApplication>
#include <QString>
#include <memory>
#include <vector>

#include "host/editor_store.h"
#include "host_store/store.h"
#include "host_store/testing/wait_for_jobs.h"

namespace korvane::host::testing {

struct StoreFixture {
  explicit StoreFixture(std::shared_ptr<keychain::CredentialStore> secrets,
                        hosts::HostData data = hosts::empty_hosts_data()) {
    data.secrets = std::move(secrets);
    host_store = std::make_shared<HostStore>(std::move(data));
    editor = editor_store_of(host_store);
    host_store->on_event([this](const StoreEvent& e) {
      if (const auto* m = std::get_if<StoreMessage>(&e)) messages.push_back(m->text);
    });
  }
  template <class F>
  auto edit(F&& change) {
    return host_store->update(std::forward<F>(change));
  }
  const hosts::HostData& data() const { return host_store->data(); }
  void settle() {
    host::testing::wait_for_jobs(*host_store);
    QCoreApplication::processEvents();
  }

  std::shared_ptr<HostStore> host_store;
  std::shared_ptr<HostEditorStore> editor;
  std::vector<QString> messages;  // the store's notices (failed writes)
};

}  // namespace korvane::host::testing

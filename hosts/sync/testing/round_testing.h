#pragma once

// Devices for the round's tests: each a data folder with its hosts database and its own
// credential store, syncing through a folder store. Jobs run on an executor lane; what
// the service does between them (the hosts-data steps) runs on the test's thread.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "hosts/sync/testing/data_round_host.h"
#include "sync/folder_store.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts::sync_worker::testing {

inline constexpr sync::KdfParams kQuickKdf{64, 1, 1};

struct Device {
  explicit Device(const std::filesystem::path& sync_folder) : location(sync::location::Folder{sync_folder.string()}) {
    data = std::move(start_host_data(dir.path()).data);
    data.secrets = secrets;
    config.device = {"device", "linux", "korvane test"};
    config.open_store =
        [](const sync::SyncLocation& where,
           const base::SecretString*) -> std::expected<std::shared_ptr<sync::SyncStore>, sync::SyncFormatError> {
      return std::make_shared<sync::FolderStore>(std::get<sync::location::Folder>(where).path);
    };
    config.kdf = kQuickKdf;
  }

  std::shared_ptr<sync::SyncStore> open() {
    auto store = sync_worker_open(config, location, nullptr, *secrets);
    EXPECT_TRUE(store);
    return *store;
  }

  RoundReport round(bool agree_mass_delete = false, std::function<void(int)> between = {}) {
    auto host = std::make_shared<DataRoundHost>(data, secrets);
    host->between_steps = std::move(between);
    std::optional<RoundReport> report;
    sync_round_task(host, config, location, agree_mass_delete, false, [&](RoundReport r) { report = std::move(r); });
    EXPECT_TRUE(report);
    return *report;
  }

  testsupport::TempDir dir{"korvane-device"};
  std::shared_ptr<keychain::MemoryCredentialStore> secrets = std::make_shared<keychain::MemoryCredentialStore>();
  HostData data;
  SyncWorkerConfig config;
  sync::SyncLocation location;
};

inline bool is_done(const RoundReport& report) {
  return std::holds_alternative<report::Done>(report);
}

// The store's failure inside a step's error; the test fails when the error is of another kind.
inline sync::SyncFormatError format_of(const SyncError& failed) {
  const auto* store = std::get_if<error::Sync>(&failed);
  EXPECT_NE(store, nullptr);
  return store ? store->failure : sync::SyncFormatError{};
}

// A plain SSH host of that name, at an address made from it.
inline HostInput host_input(std::string name) {
  HostInput input;
  input.name = name;
  input.address = name + ".example";
  input.username = "root";
  return input;
}

}  // namespace korvane::hosts::sync_worker::testing

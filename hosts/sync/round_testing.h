/*
 * Lets a test run a sync round from start to end inside one call. A device owns its data,
 * credentials and settings, and its round() passes a host over them to the round task. The host
 * waits for each background job and then continues on the calling thread, so the report is
 * expected to be there when the task returns. Between two jobs a test can change the hosts data,
 * as a user might.
 */
#pragma once

// Devices for the round's tests: each a data folder with its hosts database and its own
// credential store, syncing through a folder store. Jobs run on an executor lane; what
// the service does between them (the hosts-data steps) runs on the test's thread.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "base/executor.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "hosts/sync/round.h"
#include "sync/folder_store.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts::sync_worker::testing {

inline constexpr sync::KdfParams kQuickKdf{64, 1, 1};

class DataRoundHost final : public RoundHost {
 public:
  // Holds the hosts data by reference, so the data must outlive the host.
  DataRoundHost(HostData& data, std::shared_ptr<Secrets> secrets) : data_(data), secrets_(std::move(secrets)) {}

  void run_in_background(Job job, Job then) override {
    lane_.post(std::move(job));
    // Blocks until the job is done, so the test's thread never touches the hosts data while a job
    // is running.
    lane_.wait();
    ++jobs_;
    // Job 1 opens the location, job 2 merges and job 3 finishes the first attempt. An edit made
    // after job 2 therefore lands between the merge and the step that applies it; if the round
    // then starts again, job 3 is the second merge.
    if (between_steps) between_steps(jobs_);
    then();
  }
  std::shared_ptr<Secrets> secret_store() override { return secrets_; }
  std::optional<Gathered> gather() override { return gather_for_round(data_); }
  std::optional<std::expected<SyncApplied, ApplyError>> apply_changes(std::vector<sync::ApplyItem> changes,
                                                                      const std::vector<std::uint8_t>& state,
                                                                      const CollectedRecords& collected) override {
    return apply_sync_records(data_, std::move(changes), state, collected);
  }
  bool record_secrets(const SecretsReport& report) override {
    record_secret_report(data_, report);
    return true;
  }
  std::optional<std::expected<void, std::string>> save_state(const std::vector<std::uint8_t>& state) override {
    return save_round_state(data_, state);
  }

  // Runs after each job, before the round goes on: where a user's edit lands.
  std::function<void(int job)> between_steps;

 private:
  HostData& data_;
  std::shared_ptr<Secrets> secrets_;
  base::Executor::Lane lane_ = base::Executor::shared().make_lane();
  int jobs_ = 0;
};

struct Device {
  explicit Device(const std::filesystem::path& sync_folder) : location(sync::location::Folder{sync_folder.string()}) {
    data = std::move(start_host_data(dir.path()).data);
    // The same store the device holds, so a secret kept through the hosts data is one the test can
    // read, and the other way round.
    data.secrets = secrets;
    config.device = {"device", "linux", "korvane test"};
    config.open_store =
        [](const sync::SyncLocation& where,
           std::optional<std::string_view>) -> std::expected<std::shared_ptr<sync::SyncStore>, sync::SyncFormatError> {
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
    // Writes into a local variable by reference, which is valid only because the round ends before
    // this call returns.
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
  return std::holds_alternative<round_report::Done>(report);
}

}  // namespace korvane::hosts::sync_worker::testing

#pragma once

// A round host over plain hosts data, for tests and benchmarks: jobs run on an executor
// lane and the round waits for each; the hosts-data steps run on the caller's thread.

#include <chrono>
#include <functional>
#include <memory>

#include "base/executor.h"
#include "hosts/sync/round.h"

namespace korvane::hosts::sync_worker::testing {

class DataRoundHost final : public RoundHost {
 public:
  DataRoundHost(HostData& data, std::shared_ptr<Secrets> secrets) : data_(data), secrets_(std::move(secrets)) {}

  void run_in_background(Job job, Job then) override {
    const auto start = std::chrono::steady_clock::now();
    lane_.post(std::move(job));
    lane_.wait();
    background_time += std::chrono::steady_clock::now() - start;
    ++jobs_;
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
  std::optional<std::expected<void, std::string>> close_round(
      const SecretsReport& report, const std::optional<std::vector<std::uint8_t>>& state) override {
    return close_round_in(data_, report, state);
  }
  // The time the jobs took: all of a round but this runs off the UI thread.
  std::chrono::nanoseconds background_time{0};

  // Runs after each job, before the round goes on: where a user's edit lands.
  std::function<void(int job)> between_steps;

 private:
  HostData& data_;
  std::shared_ptr<Secrets> secrets_;
  base::Executor::Lane lane_ = base::Executor::shared().make_lane();
  int jobs_ = 0;
};

}  // namespace korvane::hosts::sync_worker::testing

#pragma once

// A hosts store for the editor's tests: the hosts data in memory (or on a database the test
// opens), with the secret jobs run in order on the UI thread at each flush, against
// whatever credential store the test hands in (memory, or a keyring on a private bus).

#include <memory>
#include <vector>

#include "host/editor_store.h"
#include "hosts/secrets/host_secrets.h"

namespace korvane::host::testing {

class FakeEditorStore : public HostEditorStore {
 public:
  explicit FakeEditorStore(std::shared_ptr<keychain::CredentialStore> secrets,
                           hosts::HostData data = hosts::empty_hosts_data())
      : data_(std::move(data)) {
    data_.secrets = std::move(secrets);
  }
  const hosts::HostData& data() const override { return data_; }
  hosts::HostData& mutable_data() { return data_; }
  void update(const std::function<void(hosts::HostData&)>& change) override {
    change(data_);
    flush_store_effects();
  }
  void queue_secret_job(hosts::SecretJob job) override { data_.secret_jobs.push_back(std::move(job)); }
  void flush_store_effects() override {
    for (auto& job : hosts::take_secret_jobs(data_)) {
      jobs_run.push_back(job.id);
      if (data_.secrets)
        if (auto failed = hosts::run_secret_job(*data_.secrets, job)) failures.push_back(*failed);
    }
    ++flushes;
  }
  std::shared_ptr<keychain::CredentialStore> secret_store() const override { return data_.secrets; }

  std::vector<keychain::SecretId> jobs_run;
  std::vector<hosts::SecretJobFailure> failures;
  int flushes = 0;

 private:
  hosts::HostData data_;
};

}  // namespace korvane::host::testing

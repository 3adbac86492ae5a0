/*
 * Adapts the shared HostStore to the HostEditorStore interface the editor works against: calls go
 * straight through to the same store, so an edit made here is at once what the store's other users
 * see.
 */
#include "host/editor_store.h"

#include "host_store/store.h"

namespace korvane::host {

namespace {

class HostStoreEditor final : public HostEditorStore {
 public:
  explicit HostStoreEditor(std::shared_ptr<HostStore> store) : store_(std::move(store)) {}
  const hosts::HostData& data() const override { return store_->data(); }
  void update(const std::function<void(hosts::HostData&)>& change) override { store_->update(change); }
  void queue_secret_job(hosts::SecretJob job) override { store_->queue_secret_job(std::move(job)); }
  void flush_store_effects() override { store_->flush_store_effects(); }
  std::shared_ptr<keychain::CredentialStore> secret_store() const override { return store_->secret_store(); }

 private:
  // Shared ownership keeps the store alive as long as an editor holds this adapter; the calls use
  // it without a check, so it must not be null.
  std::shared_ptr<HostStore> store_;
};

}  // namespace

std::shared_ptr<HostEditorStore> editor_store_of(std::shared_ptr<HostStore> store) {
  return std::make_shared<HostStoreEditor>(std::move(store));
}

}  // namespace korvane::host

/*
 * Keeps one mutex-guarded set of keys for the whole process. claim_transfer_target inserts a key
 * and gives nothing if it is there already; the claim's destructor, or a move assignment over the
 * claim, takes it out again through release_transfer_slot.
 */
#include "ssh/sftp/transfer_target.h"

#include <mutex>
#include <set>

namespace korvane::ssh::sftp {
namespace {

struct Registry {
  std::mutex mutex;
  std::set<std::string> keys;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

TransferClaim& TransferClaim::operator=(TransferClaim&& other) noexcept {
  if (this != &other) {
    // The old key goes first: overwriting key_ alone would leave it in the set and block that
    // target until exit.
    if (key_) release_transfer_slot(*key_);
    key_ = std::move(other.key_);
    other.key_.reset();
  }
  return *this;
}

TransferClaim::~TransferClaim() {
  if (key_) release_transfer_slot(*key_);
}

std::optional<TransferClaim> claim_transfer_target(std::string key) {
  auto& r = registry();
  {
    std::lock_guard lock(r.mutex);
    if (!r.keys.insert(key).second) return std::nullopt;
  }
  return TransferClaim(std::move(key));
}

void release_transfer_slot(const std::string& key) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.keys.erase(key);
}

std::string download_target_key(const std::string& local_path) {
  return std::string("local") + '\0' + local_path;
}

std::string upload_target_key(const std::string& connection, const std::string& remote_path) {
  return connection + '\0' + remote_path;
}

}  // namespace korvane::ssh::sftp

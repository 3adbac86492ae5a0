#pragma once

// The process-wide set of transfer targets: two transfers never write to the same
// place at once.

#include <optional>
#include <string>

namespace korvane::ssh::sftp {

// Holds one target until it is dropped.
class TransferClaim {
 public:
  TransferClaim(TransferClaim&& other) noexcept : key_(std::move(other.key_)) { other.key_.reset(); }
  TransferClaim& operator=(TransferClaim&& other) noexcept;
  TransferClaim(const TransferClaim&) = delete;
  TransferClaim& operator=(const TransferClaim&) = delete;
  ~TransferClaim();

  const std::string& key() const { return *key_; }

 private:
  friend std::optional<TransferClaim> claim_transfer_target(std::string key);
  explicit TransferClaim(std::string key) : key_(std::move(key)) {}
  std::optional<std::string> key_;
};

// The claim, or nothing when another transfer holds the key.
std::optional<TransferClaim> claim_transfer_target(std::string key);
// Removes a key; one that is not there is ignored.
void release_transfer_slot(const std::string& key);

// The key of a download to a local file.
std::string download_target_key(const std::string& local_path);
// The key of an upload: the connection's own text and the remote path.
std::string upload_target_key(const std::string& connection, const std::string& remote_path);

}  // namespace korvane::ssh::sftp

#pragma once

// The program's known-hosts file (OpenSSH line format, plain and hashed host
// names) and the process-wide lock of each such file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ssh/error.h"

namespace korvane::ssh {

// A public key as the SSH wire carries it: its algorithm name and its blob.
struct PublicKey {
  std::string algorithm;
  std::vector<unsigned char> blob;
  // Algorithm and key data both live in the blob.
  bool operator==(const PublicKey& other) const { return blob == other.blob; }
};

// Reads a key blob; nullopt unless the SSH library's key model accepts it.
std::optional<PublicKey> public_key_from_blob(std::vector<unsigned char> blob);
// "SHA256:" and the unpadded base64 of the blob's SHA-256 digest.
std::string fingerprint_text(const PublicKey& key);
// The key's OpenSSH text form: algorithm, a blank and the padded base64 blob.
std::string openssh_text(const PublicKey& key);

// The host as known-hosts lines name it: the host for port 22, else "[host]:port".
std::string host_text(const std::string& host, std::uint16_t port);
// Whether a host text can be written into a known-hosts line at all.
bool is_writable_host(const std::string& host);

using KnownHostsLock = std::shared_ptr<std::mutex>;
// The one lock of a known-hosts path for the whole process.
KnownHostsLock known_hosts_lock(const std::filesystem::path& path);

// The keys saved for a host and port, in file order, after a damage check of the
// whole file. A missing file gives none.
Result<std::vector<PublicKey>> lookup_known_hosts(const std::string& host, std::uint16_t port,
                                                  const std::filesystem::path& path);
// Appends one line for the key; an errno value on failure.
std::expected<void, int> append_known_host(const std::string& host, std::uint16_t port, const PublicKey& key,
                                           const std::filesystem::path& path);
// Rewrites the file without the lines that name the host and port, plain or hashed.
std::expected<void, int> remove_known_host_lines(const std::string& host, std::uint16_t port,
                                                 const std::filesystem::path& path);

}  // namespace korvane::ssh

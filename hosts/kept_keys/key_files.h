#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hosts/data/host_data.h"
#include "keys/key_file_bytes.h"
#include "keys/ssh_wire.h"

namespace korvane::hosts::kept_keys {

struct NoKeyFolder {};
struct KeyUnreadable {};
struct KeyIoError {
  std::string message;
};
using KeyFileError = std::variant<NoKeyFolder, KeyUnreadable, KeyIoError>;

// Writes the bytes into `folder` (created 0700 with its parents) as a file of mode
// 0600: over `existing` when given, else under a new 16-character name; the bytes go
// to a temporary file first that is flushed and renamed into place.
std::expected<std::filesystem::path, KeyIoError> write_key_file_atomically(
    const std::filesystem::path& folder, const std::optional<std::filesystem::path>& existing,
    const keys::SecretBytes& bytes);

// The public key line of a key file, from the key itself or else from its ".pub" file.
std::optional<std::string> read_private_key_file(const std::filesystem::path& path);

// True when the path's folder is `folder`, compared part by part.
bool is_in_key_folder(const std::optional<std::filesystem::path>& folder, const std::string& path);
bool key_path_in_folder(const Credential& credential, const std::optional<std::filesystem::path>& folder);

// Keeps key bytes in the data's keys folder: the edited credential's own kept file when
// no other credential shares it, else a new file. Gives the path.
std::expected<std::string, KeyFileError> write_kept_key(const HostData& data, std::optional<Id> credential_id,
                                                        const keys::SecretBytes& bytes);
struct KeepPath {};
// Copies a key file into the keys folder unless it is already there (or there is no folder).
std::expected<std::variant<KeepPath, std::string>, KeyFileError> copy_key_into_keys(const HostData& data,
                                                                                    std::optional<Id> credential_id,
                                                                                    const std::string& key_path);
// Deletes a kept key file that no credential names any more.
void delete_orphaned_kept_key(HostData& data, const std::string& path);

}  // namespace korvane::hosts::kept_keys

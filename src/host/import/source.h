#pragma once

// What every import reader shares: the sources, the host a reader finds, the outcome of a
// read, the capped file read, group paths and the filter of git remotes. The readers run
// off the UI thread and touch no shared state.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::host {

enum class ImportSource : std::uint8_t { SshConfig, KnownHosts, Tabby, Xshell, MobaXterm, SecureCrt };

// The values of the hosts model's protocol; an import never yields a serial line.
enum class ImportProtocol : std::uint8_t { Ssh = 0, Telnet = 1 };

struct ImportCandidate {
  std::string name;
  std::string group_path;  // levels joined by "/" (normalize_group_path); empty for none
  ImportProtocol protocol = ImportProtocol::Ssh;
  std::string address;
  std::uint16_t port = 22;                             // 1 to 65535
  std::string user;                                    // may be empty
  std::optional<std::filesystem::path> identity_file;  // passed is_importable_key_file
  std::optional<std::string> proxy_command;            // OpenSSH config and Tabby only
  bool operator==(const ImportCandidate&) const = default;
};

struct ImportFound {
  std::vector<ImportCandidate> candidates;  // in the reader's order
  std::uint64_t hashed_skipped = 0;         // hashed known_hosts lines passed over
  bool operator==(const ImportFound&) const = default;
};
struct ImportMissing {
  bool operator==(const ImportMissing&) const = default;
};
struct ImportFailed {
  std::string error;       // the system's or the parser's text, shown to the user
  bool too_large = false;  // the file is over kMaxImportFileBytes; the dialog says so in words
  bool operator==(const ImportFailed&) const = default;
};
using ImportReadOutcome = std::variant<ImportFound, ImportMissing, ImportFailed>;

// The SSH folder a read is given and the home folder it stands in ("~").
struct ImportFolders {
  std::filesystem::path ssh_folder;
  std::filesystem::path home;
};
// The home folder is the SSH folder's parent, or the folder itself when it has none.
ImportFolders import_folders(const std::filesystem::path& ssh_folder);

inline constexpr std::size_t kMaxImportFileBytes = 16 * 1024 * 1024;

struct FileReadError {
  int code = 0;         // errno; ENOENT when the file or a folder on its path is missing
  std::string message;  // the system's text
};

// A whole regular file of at most 16 MiB; a longer one is refused with EFBIG rather than
// cut inside a record. Opened without blocking: a FIFO, a device or a folder is refused at
// once rather than waited on.
std::expected<std::string, FileReadError> read_file_limited(const std::filesystem::path& path);

// The entry names of a folder, without "." and "..", in the listing's order; the error is
// errno.
std::expected<std::vector<std::string>, int> list_folder_names(const std::filesystem::path& folder);

// A private key worth taking over: not a ".pub" file, not one of the SSH folder's default
// keys (id_ed25519, id_ecdsa, id_rsa, which a login tries anyway), and an existing regular
// file (links followed).
bool is_importable_key_file(const std::filesystem::path& path, const std::filesystem::path& ssh_folder);

// Splits at "/" and "\", trims Unicode white space from each level, drops empty levels and
// joins the rest with "/".
std::string normalize_group_path(std::string_view text);

// A repository remote rather than a machine to log in to: the user "git", or the address,
// without regard to ASCII case, one of the SSH hosts of the public git-hosting services.
bool is_git_forge_host(const ImportCandidate& candidate);

// Removes the candidates is_git_forge_host holds for; the others keep their order.
void drop_git_forge_hosts(std::vector<ImportCandidate>& candidates);

}  // namespace korvane::host

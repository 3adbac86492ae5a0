#pragma once

// One SFTP version 3 session as the program uses it, and one operation per
// request. The operations are coroutines: what they take by reference must live
// until they complete. No limit is negotiated: every request fits the smallest server
// (writes of the callers are 32 KiB at most). The extensions the server names are kept;
// only a save asks one of them (how much room the server's disk has, statvfs.h).

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/shared_text.h"
#include "ssh/connection/session.h"
#include "ssh/error.h"
#include "ssh/sftp/session.h"

namespace korvane::ssh::sftp {

enum class FileKind : std::uint8_t { File = 0, Directory = 1, Symlink = 2, Other = 3 };
FileKind kind_of_permissions(std::optional<std::uint32_t> permissions);

struct FileMetadata {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
  std::optional<std::uint32_t> modified;
  std::optional<std::uint32_t> permissions;
  bool operator==(const FileMetadata&) const = default;
};
FileMetadata metadata_of(const Attrs& attrs);

struct RemoteEntry {
  std::string name;
  base::SharedText link_target;
  // The entries of one listing that name the same owner or group share one copy.
  base::SharedText owner;
  base::SharedText group;
  std::uint64_t size = 0;
  std::optional<std::uint32_t> modified;
  std::optional<std::uint32_t> permissions;
  FileKind kind = FileKind::Other;
  std::uint8_t target_kind = 255;
  bool operator==(const RemoteEntry&) const = default;
};

// The server's opaque handle of an open file or folder.
using SftpHandle = std::string;

class SftpClient {
 public:
  // `connection` is the session's own SSH connection (absent on a terminal's);
  // `host_key` names the server's host key of the connection either way.
  SftpClient(std::shared_ptr<SftpSession> session, std::shared_ptr<SshSession> connection, std::string host_key);
  ~SftpClient();
  SftpClient(const SftpClient&) = delete;
  SftpClient& operator=(const SftpClient&) = delete;

  SftpSession& session() const { return *session_; }
  const std::shared_ptr<SshSession>& connection() const { return connection_; }
  const std::string& host_key() const { return host_key_; }
  base::WatchReceiver<bool> closed() const { return session_->closed(); }
  // The (name, version) pairs of the server's VERSION reply.
  void set_extensions(std::vector<std::pair<std::string, std::string>> pairs) { extensions_ = std::move(pairs); }
  bool offers(std::string_view name, std::string_view version) const;

 private:
  std::vector<std::pair<std::string, std::string>> extensions_;
  std::shared_ptr<SftpSession> session_;
  std::shared_ptr<SshSession> connection_;
  std::string host_key_;
};
using SharedClient = std::shared_ptr<SftpClient>;

// INIT and VERSION over a started session; anything but version 3 fails with NoV3. The
// extension pairs that follow are kept as far as they can be read.
asio::awaitable<Result<SharedClient>> start_sftp_protocol(std::shared_ptr<SftpSession> session,
                                                          std::shared_ptr<SshSession> connection, std::string host_key);

asio::awaitable<Result<std::string>> sftp_realpath(SftpClient& client, const std::string& path);
asio::awaitable<Result<std::optional<FileMetadata>>> sftp_stat(SftpClient& client, const std::string& path);
asio::awaitable<Result<std::optional<FileMetadata>>> sftp_lstat(SftpClient& client, const std::string& path);
asio::awaitable<Result<SftpHandle>> sftp_open_write(SftpClient& client, const std::string& path, bool exclusive);
asio::awaitable<Result<SftpHandle>> sftp_create_truncate(SftpClient& client, const std::string& path);
asio::awaitable<Result<SftpHandle>> sftp_open_read(SftpClient& client, const std::string& path);
asio::awaitable<Result<SftpHandle>> sftp_open_dir(SftpClient& client, const std::string& path);
// The bytes of one DATA reply, where the session read them: `owner` keeps them.
struct SftpData {
  std::span<const std::uint8_t> bytes;
  std::shared_ptr<const void> owner;
};
// The bytes as the server sent them; nullopt at the end of the file.
asio::awaitable<Result<std::optional<SftpData>>> sftp_read(SftpClient& client, const SftpHandle& handle,
                                                           std::uint64_t offset, std::uint32_t length);
asio::awaitable<Result<void>> sftp_write(SftpClient& client, const SftpHandle& handle, std::uint64_t offset,
                                         std::span<const std::uint8_t> bytes);
// The same with data read into its packet already: nothing is copied here.
asio::awaitable<Result<void>> sftp_write(SftpClient& client, const SftpHandle& handle, std::uint64_t offset,
                                         WriteChunk chunk);
asio::awaitable<Result<void>> sftp_close_handle(SftpClient& client, const SftpHandle& handle);
// Only the 0o777 bits of `permissions` are sent; a time sets atime and mtime.
asio::awaitable<Result<void>> sftp_set_permissions(SftpClient& client, const std::string& path,
                                                   std::optional<std::uint32_t> permissions,
                                                   std::optional<std::uint32_t> modified);
// SETSTAT of the mode alone, with the set-id and sticky bits (0o7777).
asio::awaitable<Result<void>> sftp_set_mode(SftpClient& client, const std::string& path, std::uint32_t mode);
asio::awaitable<Result<void>> sftp_mkdir(SftpClient& client, const std::string& path);
asio::awaitable<Result<void>> sftp_rename(SftpClient& client, const std::string& from, const std::string& to);
asio::awaitable<Result<void>> sftp_remove(SftpClient& client, const std::string& path);
asio::awaitable<Result<void>> sftp_rmdir(SftpClient& client, const std::string& path);
asio::awaitable<Result<std::string>> sftp_readlink(SftpClient& client, const std::string& path);
// The target goes first: the order OpenSSH reads, the reverse of the draft's names.
asio::awaitable<Result<void>> sftp_symlink(SftpClient& client, const std::string& target, const std::string& link);

// The room of the file system that holds `path`, as statvfs@openssh.com tells it; nullopt
// when the server doesn't offer that extension.
struct DiskRoom {
  std::uint64_t fragment_size = 0;     // f_frsize: the unit of the counts below
  std::uint64_t available_blocks = 0;  // f_bavail: free for an unprivileged writer
};
inline constexpr std::string_view kStatvfsExtension = "statvfs@openssh.com";
asio::awaitable<Result<std::optional<DiskRoom>>> sftp_statvfs(SftpClient& client, const std::string& path);

struct NameEntry {
  std::string name;  // decoded, U+FFFD for bytes that aren't UTF-8
  std::string longname;
  Attrs attrs;
};
// One READDIR: the entries of one NAME reply, or nullopt at the end of the folder.
asio::awaitable<Result<std::optional<std::vector<NameEntry>>>> sftp_readdir(SftpClient& client,
                                                                            const SftpHandle& handle);

}  // namespace korvane::ssh::sftp

#pragma once

// Remote files for editing: read with a size limit and a text check, written back
// after a check that the file is still the one that was opened, and copied to and
// from a local copy for another program. At most 16 requests of 32 KiB are in
// flight per file.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "ssh/sftp/client.h"
#include "ssh/sftp/edit_litter.h"
#include "ssh/sftp/engine.h"
#include "ssh/sftp/file_stamp.h"

namespace korvane::ssh::sftp {

inline constexpr std::uint32_t kEditChunk = 32768;
inline constexpr std::size_t kEditWindow = 16;
inline constexpr std::uint64_t kEditorLimit = 5'242'880;

FileStamp stamp_of(const FileMetadata& metadata);
std::uint64_t unix_seconds_to_file_time(std::uint64_t seconds);

// What a write-back sends: filled chunk by chunk.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `buffer.size()` bytes; 0 at the end. `buffer` outlives the wait.
  virtual asio::awaitable<Result<std::size_t>> read(std::span<std::uint8_t> buffer) = 0;
  // How many bytes it will give, when that is known before the first read.
  virtual std::optional<std::uint64_t> size() const { return std::nullopt; }
};

struct RemoteBytes {
  std::vector<std::uint8_t> bytes;
  FileStamp stamp;
};

asio::awaitable<Result<RemoteBytes>> read_remote_file(SharedClient client, std::string path, std::uint64_t limit,
                                                      bool text_check);
asio::awaitable<Result<std::vector<std::uint8_t>>> read_file_chunks(SharedClient client, SftpHandle handle,
                                                                    std::uint64_t size, bool text_check);
// Truncates the file and writes it in place (created when missing), after the check
// against `expected` when one is given; a failure after the truncate is Interrupted and
// leaves the file partly written. A source of known size that the server's disk says
// it can't hold is refused first with NoRoom, nothing written. What earlier saves left
// in the folder (`litter`) goes first.
asio::awaitable<Result<FileStamp>> write_remote_text(SharedClient client, std::string path,
                                                     std::optional<FileStamp> expected, ByteSource& source,
                                                     EditLitter& litter);
// Downloads into `local` (created or truncated; removed again when the download
// fails); the stamp of the remote file as it was before. The local calls of both run
// on the blocking pool.
asio::awaitable<Result<FileStamp>> fetch_local_copy(SharedClient client, std::string path, std::filesystem::path local);
asio::awaitable<Result<FileStamp>> upload_local_copy(SharedClient client, std::filesystem::path local, std::string path,
                                                     std::optional<FileStamp> expected, EditLitter& litter);

// The request tasks: no client fails at once with NotConnected; a failure that
// means a lost connection releases the client first. The errors come back in the
// reply's form: a TextOpenError, or a SaveError, at the head of the chain.
asio::awaitable<Result<RemoteBytes>> run_read_file(SftpEngine& engine, std::optional<SharedClient> client,
                                                   std::string path, std::uint64_t limit, bool text_check);
asio::awaitable<Result<FileStamp>> run_save_text(SftpEngine& engine, std::optional<SharedClient> client,
                                                 std::string path, std::vector<std::uint8_t> bytes,
                                                 std::optional<FileStamp> expected);
asio::awaitable<Result<FileStamp>> run_upload_local_copy(SftpEngine& engine, std::optional<SharedClient> client,
                                                         std::filesystem::path local, std::string path,
                                                         std::optional<FileStamp> expected);
asio::awaitable<Result<FileStamp>> run_fetch_local_copy(SftpEngine& engine, std::optional<SharedClient> client,
                                                        std::string path, std::filesystem::path local);

Error to_text_open_reply(Error error);
Error to_save_reply(Error error);

}  // namespace korvane::ssh::sftp

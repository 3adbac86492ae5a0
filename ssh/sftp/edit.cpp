/*
 * Moves whole files between an SFTP server and either memory or a local copy, and guards a save
 * with a stamp of size, time and SHA-256 taken when the file was last read or written. Transfers
 * go through a window of concurrent reads or writes, while local disk calls run on the blocking
 * pool. Opening a file yields a stamp; saving hands that stamp back, and it is compared with the
 * server's file before the truncate. The run_ functions sit on top: they refuse to work without a
 * client, release a lost one from the engine and turn errors into the reply's own kinds.
 */
#include "ssh/sftp/edit.h"

#include <asio/this_coro.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "base/digest.h"
#include "base/try.h"
#include "base/unique_fd.h"
#include "ssh/error.h"
#include "ssh/sftp/blocking.h"
#include "ssh/sftp/parallel.h"
#include "ssh/sftp/remote_path.h"

namespace korvane::ssh::sftp {
namespace {

// The Unix epoch counted in 100-nanosecond ticks since 1601, the unit and origin of a Windows file
// time.
constexpr std::uint64_t kEpochIn1601 = 116'444'736'000'000'000ull;
// How much of a file's start is searched for a zero byte before it is taken for text.
constexpr std::size_t kTextCheckBytes = 8192;

Error edit(EditError kind) {
  return kind;
}
Error text_open(TextOpenError::Kind kind, std::uint64_t size = 0) {
  return TextOpenError{kind, size};
}

using Fd = base::UniqueFd;

base::Sha256 digest_of(std::span<const std::uint8_t> bytes) {
  return base::sha256(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Hashes what the write takes from `inner`, in order, so that the stamp after a save
// knows the bytes it put there.
class DigestSource final : public ByteSource {
 public:
  // Keeps a reference, so `inner` has to outlive this object.
  explicit DigestSource(ByteSource& inner) : inner_(inner) {}
  asio::awaitable<Result<std::size_t>> read(std::span<std::uint8_t> buffer) override {
    KORVANE_CO_TRY(n, co_await inner_.read(buffer));
    hash_.update(buffer.first(n));
    total_ += n;
    co_return n;
  }
  std::optional<std::uint64_t> size() const override { return inner_.size(); }
  // None past the editor's limit: nothing checks a stamp's digest of such a file.
  std::optional<base::Sha256> digest() {
    // Meaningful once the source is drained: the hash covers just the bytes read so far.
    if (total_ > kEditorLimit) return std::nullopt;
    return hash_.finish();
  }

 private:
  ByteSource& inner_;
  base::Sha256Stream hash_;
  std::uint64_t total_ = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  asio::awaitable<Result<std::size_t>> read(std::span<std::uint8_t> buffer) override {
    // At the end this gives 0, which write_all_chunks takes as the end of the source.
    const std::size_t n = std::min(buffer.size(), bytes_.size() - pos_);
    if (n > 0) std::memcpy(buffer.data(), bytes_.data() + pos_, n);
    pos_ += n;
    co_return n;
  }
  std::optional<std::uint64_t> size() const override { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

using SharedFd = std::shared_ptr<Fd>;

// The local copy's descriptor, opened on the blocking pool.
asio::awaitable<Result<SharedFd>> open_local_copy(std::filesystem::path local, int flags) {
  // The job owns copies of its arguments, since it can still be running on the pool after the
  // awaiting coroutine is gone.
  std::function<Result<SharedFd>()> job = [local, flags]() -> Result<SharedFd> {
    // The mode matters when O_CREAT makes the file: a new copy is readable by its owner alone.
    auto fd = std::make_shared<Fd>(::open(local.c_str(), flags | O_CLOEXEC, 0600));
    if (fd->get() < 0) return std::unexpected(io_error(errno, local.string()));
    return fd;
  };
  co_return co_await run_local(std::move(job));
}

// The size of an open local copy as it stands now; nullopt when it can't be told.
asio::awaitable<std::optional<std::uint64_t>> local_size(SharedFd fd) {
  std::function<std::optional<std::uint64_t>()> job = [fd]() -> std::optional<std::uint64_t> {
    struct stat st {};
    // Anything but a regular file has no size worth trusting; without one, check_room lets the
    // write go ahead unasked.
    if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  };
  co_return co_await run_local(std::move(job));
}

// Reads on the pool into bytes of its own: the caller's buffer may be gone when a
// read ends after its caller was dropped.
class FileSource final : public ByteSource {
 public:
  FileSource(SharedFd fd, std::optional<std::uint64_t> size) : fd_(std::move(fd)), size_(size) {}
  std::optional<std::uint64_t> size() const override { return size_; }
  asio::awaitable<Result<std::size_t>> read(std::span<std::uint8_t> buffer) override {
    std::function<Result<std::vector<std::uint8_t>>()> job =
        [fd = fd_, want = buffer.size()]() -> Result<std::vector<std::uint8_t>> {
      std::vector<std::uint8_t> bytes(want);
      for (;;) {
        const ssize_t n = ::read(fd->get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(io_error(errno, "read"));
        // A read of 0 bytes leaves an empty vector, so the end of the file reaches the caller as a
        // count of 0.
        bytes.resize(static_cast<std::size_t>(n));
        return bytes;
      }
    };
    KORVANE_CO_TRY(bytes, co_await run_local(std::move(job)));
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    co_return bytes.size();
  }

 private:
  SharedFd fd_;
  std::optional<std::uint64_t> size_;
};

// One answered read. `data` has three outcomes: an error, nullopt when the server had nothing at
// that offset, or bytes, which can be fewer than `length`.
struct Piece {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  Result<std::optional<std::vector<std::uint8_t>>> data;
};

// Takes its arguments by value because the coroutine runs inside a JobSet, beyond the expression
// that started it.
asio::awaitable<Piece> read_piece(SharedClient client, SftpHandle handle, std::uint64_t offset, std::uint32_t length) {
  auto data = co_await sftp_read(*client, handle, offset, length);
  if (!data) co_return Piece{offset, length, std::unexpected(data.error())};
  if (!*data) co_return Piece{offset, length, std::nullopt};
  // The piece gets a vector of its own, so it can wait in a queue without depending on the reply.
  const auto bytes = (*data)->bytes;
  co_return Piece{offset, length, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

// `bytes` lives in this coroutine's frame, which keeps it in place until the server has answered
// the write.
asio::awaitable<Result<void>> write_piece(SharedClient client, SftpHandle handle, std::uint64_t offset,
                                          std::vector<std::uint8_t> bytes) {
  co_return co_await sftp_write(*client, handle, offset, bytes);
}

// Reads [0, size) with retries for short answers; `take` gets every piece that
// arrived, in arrival order, and is awaited before the next.
template <class Take>
asio::awaitable<Result<void>> read_all(const SharedClient& client, const SftpHandle& handle, std::uint64_t size,
                                       Take take) {
  JobSet<Piece> reads(co_await asio::this_coro::executor);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> retries;
  std::uint64_t next = 0, number = 0;
  for (;;) {
    // Remainders of short answers go before new ranges. With a size of two and a half chunks, the
    // new ranges are two full chunks and one half; a size of 0 starts no read at all.
    while (reads.size() < kEditWindow) {
      std::pair<std::uint64_t, std::uint32_t> range;
      if (!retries.empty()) {
        range = retries.back();
        retries.pop_back();
      } else if (next < size) {
        range = {next, static_cast<std::uint32_t>(std::min<std::uint64_t>(size - next, kEditChunk))};
        next += range.second;
      } else {
        break;
      }
      reads.add(number++, read_piece(client, handle, range.first, range.second));
    }
    // An empty result means nothing is in flight. As the loop above has just had its chance to add
    // reads, no range is left either, and [0, size) is complete.
    auto done = co_await reads.next();
    if (!done) co_return Result<void>{};
    Piece& p = done->second;
    if (!p.data) co_return std::unexpected(p.data.error());
    // Each range lies below the size seen by the stat, so no bytes there means that the file got
    // shorter meanwhile.
    if (!*p.data || (*p.data)->empty()) co_return std::unexpected(edit(EditError::Shrank));
    auto& bytes = **p.data;
    // A server may answer with more than was asked; the surplus would overlap the next range and
    // could run past the end of the caller's buffer.
    if (bytes.size() > p.length) bytes.resize(p.length);
    // Counted before `bytes` is moved into `take`, because the retry below still needs the number.
    const auto n = static_cast<std::uint32_t>(bytes.size());
    KORVANE_CO_TRY_VOID(co_await take(p.offset, std::move(bytes)));
    // Asked for 32768 bytes at 0 and given 20000, this queues 12768 bytes at 20000.
    if (n < p.length) retries.emplace_back(p.offset + n, p.length - n);
  }
}

// The close always goes out; the first failure wins.
asio::awaitable<Result<void>> close_after(SftpClient& client, const SftpHandle& handle, Result<void> before) {
  // `before` is looked at after the close has been awaited, so a failed read doesn't leave the
  // handle open on the server.
  auto closed = co_await sftp_close_handle(client, handle);
  if (!before) co_return before;
  co_return closed;
}

Error changed() {
  return SaveError{SaveError::Kind::Changed};
}

// Size and time first; then, for a stamp with a digest, the bytes themselves: another
// writer's change of the same size within the same second, or a copy that kept the
// time, shows only there.
asio::awaitable<Result<void>> check_unchanged(const SharedClient& client, const std::string& path,
                                              const FileStamp& expected) {
  KORVANE_CO_TRY(meta, co_await sftp_stat(*client, path));
  // A file that has vanished counts as changed, so the save stops instead of making it anew.
  if (!meta) co_return std::unexpected(changed());
  const FileStamp now = stamp_of(*meta);
  if (now.size != expected.size || now.time != expected.time) co_return std::unexpected(changed());
  // Stamps of files beyond the editor's limit carry no digest; for them size and time have to do.
  if (!expected.digest) co_return Result<void>{};
  KORVANE_CO_TRY(handle, co_await sftp_open_read(*client, path));
  // The size was just found equal to the stamped one, so this reads as much as the stamp covered.
  // The text check is off since only equality matters here.
  auto bytes = co_await read_file_chunks(client, handle, meta->size, false);
  Result<void> read_ok = bytes ? Result<void>{} : Result<void>(std::unexpected(bytes.error()));
  auto closed = co_await close_after(*client, handle, std::move(read_ok));
  if (!closed) {
    // Shrinking between the stat and the read is also another writer's change and is reported as
    // such; other errors keep their own meaning.
    const auto* e = closed.error().get<EditError>();
    if (e && *e == EditError::Shrank) co_return std::unexpected(changed());
    co_return std::unexpected(closed.error());
  }
  // `bytes` holds a value here: close_after would have passed on a failed read.
  if (digest_of(*bytes) != *expected.digest) co_return std::unexpected(changed());
  co_return Result<void>{};
}

// Sends the source in chunks at rising offsets. Since each write carries its own offset, the
// server may finish them in any order.
asio::awaitable<Result<void>> write_all_chunks(const SharedClient& client, const SftpHandle& handle,
                                               ByteSource& source) {
  JobSet<Result<void>> writes(co_await asio::this_coro::executor);
  std::uint64_t offset = 0, number = 0;
  for (;;) {
    std::vector<std::uint8_t> chunk(kEditChunk);
    std::size_t filled = 0;
    // A source may return less than asked, so the chunk is topped up until it is full or the
    // source ends; only the last chunk can be short.
    while (filled < chunk.size()) {
      KORVANE_CO_TRY(n, co_await source.read(std::span(chunk).subspan(filled)));
      if (n == 0) break;
      filled += n;
    }
    chunk.resize(filled);
    // An empty source ends here without a write, which leaves the truncated file empty.
    if (chunk.empty()) break;
    writes.add(number++, write_piece(client, handle, offset, std::move(chunk)));
    offset += filled;
    // Waiting for one write to finish before reading on bounds the memory held to about a window
    // of chunks.
    if (writes.size() >= kEditWindow) {
      auto done = co_await writes.next();
      if (done && !done->second) co_return std::move(done->second);
    }
  }
  // The remaining writes must be answered before success is reported, as the caller closes the
  // handle next.
  while (auto done = co_await writes.next())
    if (!done->second) co_return std::move(done->second);
  co_return Result<void>{};
}

// Appends `pieces` in order, on the pool.
asio::awaitable<Result<void>> append_local(SharedFd fd, std::vector<std::vector<std::uint8_t>> pieces) {
  // The writes go to the descriptor's current position, so two calls must not overlap. read_all
  // sees to that by awaiting `take` before it handles another piece.
  std::function<Result<void>()> job = [fd, pieces = std::move(pieces)]() -> Result<void> {
    for (const auto& bytes : pieces) {
      std::size_t off = 0;
      while (off < bytes.size()) {
        const ssize_t n = ::write(fd->get(), bytes.data() + off, bytes.size() - off);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 sets no errno and would make this loop spin, so it is turned into EIO.
        if (n <= 0) return std::unexpected(io_error(n < 0 ? errno : EIO, "write"));
        off += static_cast<std::size_t>(n);
      }
    }
    return {};
  };
  co_return co_await run_local(std::move(job));
}

// Without the fsync, an error that the system meets while flushing the copy later would go
// unnoticed.
asio::awaitable<Result<void>> sync_local(SharedFd fd, std::filesystem::path local) {
  std::function<Result<void>()> job = [fd, local]() -> Result<void> {
    if (::fsync(fd->get()) != 0) return std::unexpected(io_error(errno, local.string()));
    return {};
  };
  co_return co_await run_local(std::move(job));
}

// The common end of the run_ functions. The error is tested for a lost connection before `convert`
// wraps it, and a lost client is released from the engine before the reply goes out.
template <class T>
asio::awaitable<Result<T>> finish_task(SftpEngine& engine, const SharedClient& client, Result<T> result,
                                       Error (*convert)(Error)) {
  if (result) co_return result;
  if (is_connection_lost(result.error())) co_await release_client(engine, client);
  co_return std::unexpected(convert(result.error()));
}

Error not_connected() {
  SftpError e;
  e.kind = SftpError::Kind::NotConnected;
  return e;
}

}  // namespace

// 0 seconds gives 116444736000000000, and 1 second gives 116444736010000000.
std::uint64_t unix_seconds_to_file_time(std::uint64_t seconds) {
  return seconds * 10'000'000ull + kEpochIn1601;
}

// The time stays empty when the server sent none. The digest is left to callers that have seen the
// bytes.
FileStamp stamp_of(const FileMetadata& m) {
  FileStamp s{m.size, std::nullopt, std::nullopt};
  if (m.modified) s.time = unix_seconds_to_file_time(*m.modified);
  return s;
}

asio::awaitable<Result<std::vector<std::uint8_t>>> read_file_chunks(SharedClient client, SftpHandle handle,
                                                                    std::uint64_t size, bool text_check) {
  // The whole size is allocated at once, so callers must have bounded it first. Pieces can then be
  // copied in any order, each to its own offset.
  std::vector<std::uint8_t> buffer(size);
  auto take = [&](std::uint64_t offset, std::vector<std::uint8_t> bytes) -> asio::awaitable<Result<void>> {
    std::memcpy(buffer.data() + offset, bytes.data(), bytes.size());
    // Only the piece that starts the file is searched, and at most 8192 bytes of it. An error here
    // ends read_all, so a binary file is refused without fetching the rest.
    if (text_check && offset == 0) {
      const auto look = std::min(bytes.size(), kTextCheckBytes);
      if (std::find(bytes.begin(), bytes.begin() + look, 0) != bytes.begin() + look)
        co_return std::unexpected(text_open(TextOpenError::Kind::NotText));
    }
    co_return Result<void>{};
  };
  KORVANE_CO_TRY_VOID(co_await read_all(client, handle, size, take));
  co_return buffer;
}

asio::awaitable<Result<RemoteBytes>> read_remote_file(SharedClient client, std::string path, std::uint64_t limit,
                                                      bool text_check) {
  KORVANE_CO_TRY(meta, co_await sftp_stat(*client, path));
  if (!meta) co_return std::unexpected(edit(EditError::Missing));
  if (meta->kind != FileKind::File) co_return std::unexpected(text_open(TextOpenError::Kind::NotFile));
  // Tested before the buffer is allocated; the error carries the real size for the reply.
  if (meta->size > limit) co_return std::unexpected(text_open(TextOpenError::Kind::TooLarge, meta->size));
  KORVANE_CO_TRY(handle, co_await sftp_open_read(*client, path));
  auto bytes = co_await read_file_chunks(client, handle, meta->size, text_check);
  Result<void> read_ok = bytes ? Result<void>{} : Result<void>(std::unexpected(bytes.error()));
  KORVANE_CO_TRY_VOID(co_await close_after(*client, handle, std::move(read_ok)));
  // Size and time come from the stat before the read, so a write that moves the time afterwards
  // makes a later check_unchanged fail.
  FileStamp stamp = stamp_of(*meta);
  stamp.digest = digest_of(*bytes);
  co_return RemoteBytes{std::move(*bytes), stamp};
}

namespace {

// Rounds up without the overflow that adding `block - 1` first could cause: with blocks of 4096,
// 4096 bytes take 1 and 4097 take 2. `block` must not be 0.
std::uint64_t blocks_of(std::uint64_t bytes, std::uint64_t block) {
  return bytes / block + (bytes % block != 0);
}

// Whether `size` bytes fit where `path` is, as far as the server can tell: the truncate
// gives back what the file holds now, so only its growth needs free room. A server that
// doesn't offer the question, or can't answer it, is written to as before.
asio::awaitable<Result<void>> check_room(const SharedClient& client, const std::string& path,
                                         std::optional<std::uint64_t> size) {
  if (!size || !client->offers(kStatvfsExtension, "2")) co_return Result<void>{};
  // A failed stat is treated like a missing file: nothing is counted as freed, and the folder is
  // asked.
  auto meta = co_await sftp_stat(*client, path);
  const bool exists = meta && *meta && (*meta)->kind == FileKind::File;
  // A file still to be made has no file system of its own yet: its folder's is asked.
  const std::string asked = exists ? path : remote_parent(path);
  auto room = co_await sftp_statvfs(*client, asked);
  if (!room || !*room || (*room)->fragment_size == 0) co_return Result<void>{};
  const std::uint64_t block = (*room)->fragment_size;
  const std::uint64_t freed = exists ? blocks_of((*meta)->size, block) : 0;
  const std::uint64_t needed = blocks_of(*size, block);
  // With blocks of 4096, going from 10000 to 20000 bytes means 3 blocks freed and 5 needed, so 2
  // must be available. Comparing first keeps the unsigned subtraction from wrapping when the file
  // shrinks.
  if (needed > freed && needed - freed > (*room)->available_blocks) co_return std::unexpected(edit(EditError::NoRoom));
  co_return Result<void>{};
}

// Fills the file behind `handle` from `source`; the close always goes out. A failure after
// the truncate leaves the file partly written.
asio::awaitable<Result<void>> fill(const SharedClient& client, const SftpHandle& handle, ByteSource& source) {
  auto written = co_await write_all_chunks(client, handle, source);
  auto closed = co_await sftp_close_handle(*client, handle);
  // Interrupted tells the caller that the remote file was already cut; the real failure travels
  // along as its cause. A write error takes precedence over one from the close.
  if (!written) co_return std::unexpected(Error(EditError::Interrupted, written.error()));
  if (!closed) co_return std::unexpected(Error(EditError::Interrupted, closed.error()));
  co_return Result<void>{};
}

}  // namespace

asio::awaitable<Result<FileStamp>> write_remote_text(SharedClient client, std::string path,
                                                     std::optional<FileStamp> expected, ByteSource& bytes,
                                                     EditLitter& litter) {
  co_await tidy_folder(*client, litter, remote_parent(path), std::chrono::system_clock::now());
  // Without an expected stamp nothing is compared, and whatever is there gets overwritten.
  if (expected) KORVANE_CO_TRY_VOID(co_await check_unchanged(client, path, *expected));
  DigestSource source(bytes);
  // Truncating first would leave a file cut where the disk filled up.
  KORVANE_CO_TRY_VOID(co_await check_room(client, path, source.size()));
  // In place, under its own name: the file keeps its owner, group, mode, ACLs and other
  // names, and a link is written through to its target. A file we may not write is
  // refused here, before anything is written.
  KORVANE_CO_TRY(handle, co_await sftp_create_truncate(*client, path));
  KORVANE_CO_TRY_VOID(co_await fill(client, handle, source));
  // Asked after the close, so that the stamp has the time the server gave the new contents; the
  // next save is compared with it.
  KORVANE_CO_TRY(after, co_await sftp_stat(*client, path));
  if (!after) co_return std::unexpected(edit(EditError::GoneAfterSave));
  FileStamp stamp = stamp_of(*after);
  // The digest was gathered while the bytes went out, which saves reading the file back.
  stamp.digest = source.digest();
  co_return stamp;
}

namespace {

// The remote file's bytes into `fd`, in order; its stamp as the stat before saw it.
asio::awaitable<Result<FileStamp>> fill_local_copy(const SharedClient& client, const std::string& path,
                                                   const FileMetadata& meta, SharedFd fd,
                                                   const std::filesystem::path& local) {
  KORVANE_CO_TRY(handle, co_await sftp_open_read(*client, path));
  // Pieces that arrive ahead of the write position wait here until the gap closes.
  std::map<std::uint64_t, std::vector<std::uint8_t>> ahead;
  // Both the count of bytes appended and the offset of the next piece that may be appended.
  std::uint64_t written = 0;
  base::Sha256Stream hash;
  // If 50 bytes at 100 arrive first, they wait and nothing is appended. When the 100 bytes at 0
  // follow, `written` goes from 0 to 100 to 150 and both pieces leave in one run. A short answer
  // fits in too, as its remainder arrives under the offset where the first part ended.
  auto take = [&](std::uint64_t offset, std::vector<std::uint8_t> bytes) -> asio::awaitable<Result<void>> {
    ahead.emplace(offset, std::move(bytes));
    std::vector<std::vector<std::uint8_t>> run;
    for (auto it = ahead.find(written); it != ahead.end(); it = ahead.find(written)) {
      written += it->second.size();
      // Hashed in file order, and before the move below empties the piece.
      hash.update(it->second);
      run.push_back(std::move(it->second));
      ahead.erase(it);
    }
    if (run.empty()) co_return Result<void>{};
    co_return co_await append_local(fd, std::move(run));
  };
  auto read = co_await read_all(client, handle, meta.size, take);
  // When read_all succeeds, its pieces cover the file without gaps, so nothing is left waiting in
  // `ahead`.
  KORVANE_CO_TRY_VOID(co_await close_after(*client, handle, std::move(read)));
  KORVANE_CO_TRY_VOID(co_await sync_local(fd, local));
  FileStamp stamp = stamp_of(meta);
  // The same limit as in DigestSource: larger files are compared by size and time.
  if (meta.size <= kEditorLimit) stamp.digest = hash.finish();
  co_return stamp;
}

// The result of the unlink is ignored, so that the caller can report the failure that led here.
asio::awaitable<void> remove_local(std::filesystem::path local) {
  std::function<Result<void>()> job = [local]() -> Result<void> {
    ::unlink(local.c_str());
    return {};
  };
  (void)co_await run_local(std::move(job));
}

}  // namespace

asio::awaitable<Result<FileStamp>> fetch_local_copy(SharedClient client, std::string path,
                                                    std::filesystem::path local) {
  KORVANE_CO_TRY(meta, co_await sftp_stat(*client, path));
  if (!meta) co_return std::unexpected(edit(EditError::Missing));
  if (meta->kind != FileKind::File) co_return std::unexpected(text_open(TextOpenError::Kind::NotFile));
  // Reached once the remote file is known to exist, so a missing one leaves an older local copy
  // untouched. O_NOFOLLOW refuses a symbolic link as the last part of the path.
  KORVANE_CO_TRY(fd, co_await open_local_copy(local, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW));
  auto filled = co_await fill_local_copy(client, path, *meta, std::move(fd), local);
  // A part of the file is no copy of it: nothing is left for another program to open.
  if (!filled) co_await remove_local(local);
  co_return filled;
}

asio::awaitable<Result<FileStamp>> upload_local_copy(SharedClient client, std::filesystem::path local, std::string path,
                                                     std::optional<FileStamp> expected, EditLitter& litter) {
  KORVANE_CO_TRY(fd, co_await open_local_copy(local, O_RDONLY));
  // Asked of the open descriptor rather than the path, so it describes the very file that is read
  // even if the name is replaced.
  const auto size = co_await local_size(fd);
  FileSource source(std::move(fd), size);
  co_return co_await write_remote_text(std::move(client), std::move(path), expected, source, litter);
}

// Errors that already are of the reply's kind pass unchanged; others, such as EditError::Missing,
// become Failed and keep the original as their cause.
Error to_text_open_reply(Error error) {
  if (error.get<TextOpenError>()) return error;
  return Error(TextOpenError{TextOpenError::Kind::Failed, 0}, std::move(error));
}

Error to_save_reply(Error error) {
  if (error.get<SaveError>()) return error;
  if (const auto* e = error.get<EditError>()) {
    // Takes the cause out of the EditError that `fill` made, so the reply says Interrupted once,
    // directly above the real failure.
    if (*e == EditError::Interrupted && error.cause())
      return Error(SaveError{SaveError::Kind::Interrupted}, *error.cause());
    return Error(SaveError{SaveError::Kind::Failed}, std::move(error));
  }
  return Error(SaveError{SaveError::Kind::Failed}, std::move(error));
}

asio::awaitable<Result<RemoteBytes>> run_read_file(SftpEngine& engine, std::optional<SharedClient> client,
                                                   std::string path, std::uint64_t limit, bool text_check) {
  if (!client) co_return std::unexpected(to_text_open_reply(not_connected()));
  // read_remote_file does no tidying of its own, so it happens here, while `path` has not yet been
  // moved from.
  co_await tidy_folder(**client, engine.litter, remote_parent(path), std::chrono::system_clock::now());
  auto r = co_await read_remote_file(*client, std::move(path), limit, text_check);
  co_return co_await finish_task(engine, *client, std::move(r), &to_text_open_reply);
}

asio::awaitable<Result<FileStamp>> run_save_text(SftpEngine& engine, std::optional<SharedClient> client,
                                                 std::string path, std::vector<std::uint8_t> bytes,
                                                 std::optional<FileStamp> expected) {
  if (!client) co_return std::unexpected(to_save_reply(not_connected()));
  // The source only views `bytes`, which stays alive in this coroutine's frame until the save is
  // done.
  MemorySource source(bytes);
  auto r = co_await write_remote_text(*client, std::move(path), expected, source, engine.litter);
  co_return co_await finish_task(engine, *client, std::move(r), &to_save_reply);
}

asio::awaitable<Result<FileStamp>> run_upload_local_copy(SftpEngine& engine, std::optional<SharedClient> client,
                                                         std::filesystem::path local, std::string path,
                                                         std::optional<FileStamp> expected) {
  if (!client) co_return std::unexpected(to_save_reply(not_connected()));
  // No tidying here: write_remote_text does it on the way.
  auto r = co_await upload_local_copy(*client, std::move(local), std::move(path), expected, engine.litter);
  co_return co_await finish_task(engine, *client, std::move(r), &to_save_reply);
}

asio::awaitable<Result<FileStamp>> run_fetch_local_copy(SftpEngine& engine, std::optional<SharedClient> client,
                                                        std::string path, std::filesystem::path local) {
  if (!client) co_return std::unexpected(to_text_open_reply(not_connected()));
  co_await tidy_folder(**client, engine.litter, remote_parent(path), std::chrono::system_clock::now());
  auto r = co_await fetch_local_copy(*client, std::move(path), std::move(local));
  co_return co_await finish_task(engine, *client, std::move(r), &to_text_open_reply);
}

}  // namespace korvane::ssh::sftp

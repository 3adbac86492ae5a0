#include "ssh/sftp/download.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "base/saturating.h"
#include "base/try.h"
#include "base/unique_fd.h"
#include "ssh/sftp/blocking.h"
#include "ssh/sftp/checkpoint.h"
#include "ssh/sftp/engine.h"
#include "ssh/sftp/replan.h"
#include "ssh/sftp/local_files.h"
#include "ssh/sftp/operations.h"
#include "ssh/sftp/remote_path.h"
#include "ssh/sftp/transfer_target.h"
#include "ssh/sftp/upload.h"

namespace korvane::ssh::sftp {
namespace fs = std::filesystem;
namespace {

using base::saturating_add;

using Stat = struct stat;
using MaybeStat = std::optional<Stat>;

Error download_error(DownloadError::Kind kind) {
  DownloadError e;
  e.kind = kind;
  return e;
}

asio::awaitable<Result<MaybeStat>> lookup(fs::path path) {
  std::function<Result<MaybeStat>()> job = [path] { return local_lstat(path); };
  co_return co_await run_local(std::move(job));
}

bool same_local(const Stat& a, const Stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         S_ISDIR(a.st_mode) == S_ISDIR(b.st_mode) && S_ISLNK(a.st_mode) == S_ISLNK(b.st_mode);
}

// ---- questions ----

asio::awaitable<Result<bool>> ask_download_overwrite(DownloadRun& run, std::string target, Stat existing,
                                                     bool changed) {
  if (S_ISDIR(existing.st_mode)) co_return std::unexpected(download_error(DownloadError::Kind::FolderInTheWay));
  auto& plan = *run.plan;
  if (!changed && plan.remembered != kNoAnswer) co_return plan.remembered == choice::kOverwrite;
  auto guard = co_await run.questions->write();
  if (!changed && plan.remembered != kNoAnswer) co_return plan.remembered == choice::kOverwrite;
  DownloadError e;
  e.kind = changed ? DownloadError::Kind::ExistsChanged : DownloadError::Kind::Exists;
  e.size = existing.st_size > 0 ? static_cast<std::uint64_t>(existing.st_size) : 0;
  if (existing.st_mtim.tv_sec >= 0) e.modified = static_cast<std::uint64_t>(existing.st_mtim.tv_sec);
  Error reason = e;
  auto answer = co_await put_batch_question(run, target, reason, question::kConflict);
  if (!answer) co_return std::unexpected(answer.error());
  if (answer->first && !changed) plan.remembered = answer->second;
  co_return answer->second == choice::kOverwrite;
}

asio::awaitable<Result<std::pair<std::uint8_t, std::uint8_t>>> ask(DownloadRun& run, std::string path, Error reason,
                                                                   std::uint8_t kind) {
  co_return co_await ask_batch_question(run, std::move(path), std::move(reason), kind);
}

Error partial_not_file(const fs::path& partial) {
  DownloadError e;
  e.kind = DownloadError::Kind::PartialNotFile;
  e.path = partial;
  return e;
}

// A file already sits where this item's partial file goes, and no resume record says
// it is this item's. It is replaced only when the user agrees, never by a remembered
// answer.
asio::awaitable<Result<bool>> ask_partial_overwrite(DownloadRun& run, fs::path partial, Stat existing) {
  if (!S_ISREG(existing.st_mode)) co_return std::unexpected(partial_not_file(partial));
  DownloadError e;
  e.kind = DownloadError::Kind::PartialExists;
  e.path = partial;
  e.size = existing.st_size > 0 ? static_cast<std::uint64_t>(existing.st_size) : 0;
  if (existing.st_mtim.tv_sec >= 0) e.modified = static_cast<std::uint64_t>(existing.st_mtim.tv_sec);
  KORVANE_CO_TRY(answer, co_await ask(run, partial.string(), Error(std::move(e)), question::kConflict));
  co_return answer.second == choice::kOverwrite;
}

// ---- reading ----

// What the pipeline waits for: a READ answered, or a run of pieces written.
struct PipeEvent {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;  // asked of a read
  Result<std::optional<SftpData>> data;
  std::optional<Result<void>> written;
  std::optional<Result<void>> closed;
};

asio::awaitable<PipeEvent> close_piece(SharedClient client, SftpHandle handle) {
  auto closed = co_await sftp_close_handle(*client, handle);
  co_return PipeEvent{0, 0, std::nullopt, std::nullopt, std::move(closed)};
}

// Whether the pipeline closed the remote handle itself, and its answer.
struct Closing {
  bool sent = false;
  std::optional<Result<void>> answer;
};

asio::awaitable<PipeEvent> read_piece(SharedClient client, SftpHandle handle, std::uint64_t offset,
                                      std::uint32_t length) {
  auto data = co_await sftp_read(*client, handle, offset, length);
  co_return PipeEvent{offset, length, std::move(data), std::nullopt, std::nullopt};
}

asio::awaitable<Result<SftpHandle>> open_read_owned(SharedClient client, std::string path) {
  co_return co_await sftp_open_read(*client, path);
}

asio::awaitable<void> close_quietly(SharedClient client, SftpHandle handle) {
  (void)co_await sftp_close_handle(*client, handle);
}

using SharedFd = std::shared_ptr<base::UniqueFd>;

// How the partial file is opened from 0: made new, so that a file that took
// the name since it was looked at is never written; or emptied, when it is this
// item's own or the user let it go.
enum class PartialStart : std::uint8_t { New, Replace };

// Cuts the partial file to `offset`, never through a link and only when it is a
// regular file.
Result<SharedFd> open_partial_now(const fs::path& partial, std::uint64_t offset, PartialStart start) {
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  if (offset == 0) flags |= start == PartialStart::New ? O_EXCL : O_TRUNC;
  const int fd = ::open(partial.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(partial_not_file(partial));
    return std::unexpected(io_error(errno, partial.string()));
  }
  auto owned = std::make_shared<base::UniqueFd>(fd);
  Stat st{};
  if (::fstat(fd, &st) != 0) return std::unexpected(io_error(errno, partial.string()));
  if (!S_ISREG(st.st_mode)) return std::unexpected(partial_not_file(partial));
  if (offset > 0 && ::ftruncate(fd, static_cast<off_t>(offset)) != 0)
    return std::unexpected(io_error(errno, partial.string()));
  return owned;
}

asio::awaitable<Result<SharedFd>> open_partial(fs::path partial, std::uint64_t offset, PartialStart start) {
  std::function<Result<SharedFd>()> job = [partial, offset, start] { return open_partial_now(partial, offset, start); };
  co_return co_await run_local(std::move(job));
}

// Pieces of a file in order, each where the session read it.
using Pieces = std::vector<SftpData>;

// A piece in memory of its own, so that it holds none of the session's buffers
// while it waits long (a small file's bytes wait for their placing, which may
// wait for a question).
SftpData own_copy(const SftpData& piece) {
  auto copy = std::make_shared<std::vector<std::uint8_t>>(piece.bytes.begin(), piece.bytes.end());
  return SftpData{*copy, std::move(copy)};
}

// The pieces of a run from `at` in as few calls as the system allows, a short
// write carried on from where it stopped.
Result<void> write_pieces(int fd, std::uint64_t at, const Pieces& pieces) {
  std::vector<iovec> iov;
  iov.reserve(pieces.size());
  for (const auto& p : pieces)
    if (!p.bytes.empty()) iov.push_back({const_cast<std::uint8_t*>(p.bytes.data()), p.bytes.size()});
  std::size_t first = 0;
  std::uint64_t pos = at;
  while (first < iov.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
    const ssize_t n = ::pwritev(fd, iov.data() + first, count, static_cast<off_t>(pos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(io_error(errno, "write"));
    if (n == 0) return std::unexpected(io_error(EIO, "write zero"));
    pos += static_cast<std::uint64_t>(n);
    for (auto left = static_cast<std::size_t>(n); left > 0;) {
      iovec& v = iov[first];
      if (left >= v.iov_len) {
        left -= v.iov_len;
        ++first;
      } else {
        v.iov_base = static_cast<std::uint8_t*>(v.iov_base) + left;
        v.iov_len -= left;
        left = 0;
      }
    }
  }
  return {};
}

// Each run also starts on its way to the disk as it is written: the flush of a large
// file at its end then waits for its last runs only, not for the whole file at once.
asio::awaitable<PipeEvent> write_run(std::shared_ptr<base::UniqueFd> fd, std::uint64_t at, Pieces pieces) {
  std::function<Result<void>()> job = [fd, at, pieces = std::move(pieces)]() -> Result<void> {
    KORVANE_TRY_VOID(write_pieces(fd->get(), at, pieces));
    std::uint64_t bytes = 0;
    for (const auto& p : pieces) bytes += p.bytes.size();
    // Only a start: a failure shows in the flush, which waits for these bytes.
    (void)::sync_file_range(fd->get(), static_cast<off_t>(at), static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);
    return {};
  };
  auto written = co_await run_local(std::move(job));
  co_return PipeEvent{at, 0, std::nullopt, std::move(written), std::nullopt};
}

// Up to `transfer_window` READs in flight, refilled as each answer comes; the
// pieces in file order go to the disk in the background, one write at a time,
// all that are ready in one call of the pool, so reading never waits on the disk.
// A write waits until a run of kWriteRun is ready (or the rest of the file, or
// nothing else is coming), so a large file costs one call of the pool per run,
// not one per piece. Once every byte has come the handle is closed while the
// last write runs.
asio::awaitable<Result<void>> pump_reads(DownloadRun& run, const DownloadItem& item, const SftpHandle& handle,
                                         std::shared_ptr<base::UniqueFd> fd, std::uint64_t offset,
                                         std::uint64_t file_id, Closing& closing) {
  auto& tracker = run.plan->tracker;
  const std::uint64_t size = item.metadata.size;
  JobSet<PipeEvent> jobs(co_await asio::this_coro::executor);
  auto stop = run.control.stop;
  std::function<bool()> stopped = [&stop] { return stop.borrow_and_update() || stop.changed(); };
  std::vector<std::pair<std::uint64_t, std::uint32_t>> retries;
  std::map<std::uint64_t, SftpData> waiting;
  Pieces ready;                        // in order, not yet written
  std::vector<std::uint64_t> writing;  // lengths of the run on its way to the disk
  std::uint64_t next = offset, written = offset, in_order = offset, job = 0, reads = 0, ready_bytes = 0;
  while (written < size || (closing.sent && !closing.answer)) {
    const std::uint64_t window = std::max<std::size_t>(1, transfer_window.load());
    const std::uint64_t ahead = std::max<std::uint64_t>(kReorderLimit, 2 * window) * kTransferChunk;
    while (reads < window) {
      std::pair<std::uint64_t, std::uint32_t> range;
      if (!retries.empty()) {
        range = retries.back();
        retries.pop_back();
      } else if (next < size && next - written < ahead) {
        range = {next, static_cast<std::uint32_t>(std::min<std::uint64_t>(size - next, kTransferChunk))};
        next += range.second;
      } else {
        break;
      }
      jobs.add(job++, read_piece(run.client, handle, range.first, range.second));
      ++reads;
    }
    if (writing.empty() && !ready.empty() && (ready_bytes >= kWriteRun || in_order >= size || reads == 0)) {
      for (const auto& r : ready) writing.push_back(r.bytes.size());
      jobs.add(job++, write_run(fd, written, std::move(ready)));
      ready.clear();
      ready_bytes = 0;
    }
    if (!closing.sent && in_order >= size && reads == 0) {
      jobs.add(job++, close_piece(run.client, handle));
      closing.sent = true;
    }
    auto done = co_await jobs.next_unless(stop, stopped);
    if (!done) {
      if (stopped()) co_return std::unexpected(Error(Cancelled{}));
      co_return std::unexpected(download_error(DownloadError::Kind::PipelineEnded));
    }
    PipeEvent& p = done->second;
    if (p.closed) {
      closing.answer = std::move(*p.closed);
      continue;
    }
    if (p.written) {
      if (!*p.written) co_return std::unexpected(p.written->error());
      for (auto n : writing) {
        written += n;
        tracker.progress_add_bytes(file_id, n, written, run.emit);
      }
      writing.clear();
      continue;
    }
    --reads;
    if (!p.data) co_return std::unexpected(p.data.error());
    if (!*p.data || (*p.data)->bytes.empty())
      co_return std::unexpected(download_error(DownloadError::Kind::SourceShrank));
    auto& piece = **p.data;
    if (piece.bytes.size() > p.length) piece.bytes = piece.bytes.first(p.length);
    const std::size_t got = piece.bytes.size();
    if (got < p.length) retries.emplace_back(p.offset + got, static_cast<std::uint32_t>(p.length - got));
    waiting.emplace(p.offset, std::move(piece));
    for (auto it = waiting.find(in_order); it != waiting.end(); it = waiting.find(in_order)) {
      in_order += it->second.bytes.size();
      ready_bytes += it->second.bytes.size();
      ready.push_back(std::move(it->second));
      waiting.erase(it);
    }
  }
  co_return Result<void>{};
}

// A small file's bytes, in order from 0, as far as they came whole.
struct SmallRead {
  Pieces pieces;
  std::uint64_t bytes = 0;  // in `pieces`
  bool complete = false;    // every byte of the file
};

// The READs of the whole file and the CLOSE go out at once: the server handles
// the requests of one handle in the order they came, so the close follows the
// reads. A short answer leaves the rest to the caller, on a new handle.
asio::awaitable<Result<SmallRead>> read_small(DownloadRun& run, const DownloadItem& item, SftpHandle handle) {
  const std::uint64_t size = item.metadata.size;
  JobSet<PipeEvent> jobs(co_await asio::this_coro::executor);
  std::uint64_t job = 0;
  for (std::uint64_t at = 0; at < size; at += kTransferChunk)
    jobs.add(job++, read_piece(run.client, handle, at,
                               static_cast<std::uint32_t>(std::min<std::uint64_t>(size - at, kTransferChunk))));
  jobs.add(job++, close_piece(run.client, handle));
  auto stop = run.control.stop;
  std::function<bool()> stopped = [&stop] { return stop.borrow_and_update() || stop.changed(); };
  std::map<std::uint64_t, SftpData> got;
  std::optional<Error> failure;
  Result<void> closed;
  bool whole = true;
  while (!jobs.empty()) {
    auto done = co_await jobs.next_unless(stop, stopped);
    if (!done) {
      if (stopped()) co_return std::unexpected(Error(Cancelled{}));
      co_return std::unexpected(download_error(DownloadError::Kind::PipelineEnded));
    }
    PipeEvent& p = done->second;
    if (p.closed) {
      closed = std::move(*p.closed);
      continue;
    }
    if (!p.data) {
      if (!failure) failure = p.data.error();
      continue;
    }
    if (!*p.data || (*p.data)->bytes.empty()) {
      whole = false;  // the end came early: the new handle tells whether the file shrank
      continue;
    }
    auto& piece = **p.data;
    if (piece.bytes.size() > p.length) piece.bytes = piece.bytes.first(p.length);
    if (piece.bytes.size() < p.length) whole = false;
    got.emplace(p.offset, own_copy(piece));
  }
  if (failure) co_return std::unexpected(*failure);
  if (!closed) co_return std::unexpected(closed.error());
  SmallRead out;
  for (auto it = got.find(0); it != got.end(); it = got.find(out.bytes)) {
    out.bytes += it->second.bytes.size();
    out.pieces.push_back(std::move(it->second));
  }
  out.complete = whole && out.bytes == size;
  co_return out;
}

asio::awaitable<Result<void>> download_chunks(DownloadRun& run, const DownloadItem& item, fs::path partial,
                                              std::uint64_t offset, std::uint64_t file_id, PartialStart start) {
  KORVANE_CO_TRY_VOID(check_stopped(run.control));
  auto open_remote = [&] { return run_controlled(run.control, open_read_owned(run.client, item.source)); };
  Result<SftpHandle> handle = std::unexpected(Error(Cancelled{}));
  std::optional<Result<SharedFd>> fd;
  if (item.metadata.size < kResumableSize) {
    // A small file's partial goes when the download fails, so both opens may run at once.
    using namespace asio::experimental::awaitable_operators;
    auto [h, f] = co_await (open_remote() && open_partial(partial, offset, start));
    handle = std::move(h);
    fd = std::move(f);
  } else {
    handle = co_await open_remote();
  }
  if (!handle) co_return std::unexpected(handle.error());
  if (!fd) fd = co_await open_partial(partial, offset, start);
  Result<void> pumped = *fd ? Result<void>{} : Result<void>(std::unexpected(fd->error()));
  Closing closing;
  if (pumped) {
    run.plan->tracker.progress_add_bytes(file_id, 0, offset, run.emit);
    pumped = co_await pump_reads(run, item, *handle, **fd, offset, file_id, closing);
  }
  if (!closing.sent) closing.answer = co_await sftp_close_handle(*run.client, *handle);
  if (!pumped) co_return pumped;
  co_return closing.answer.value_or(Result<void>{});
}

// ---- finishing ----

enum class Placed : std::uint8_t { Done, TargetAppeared };

// Times and mode on the partial file, flushed when asked, then put in place: over
// the target that was checked, or only where nothing is when none was.
Result<Placed> place_open(base::UniqueFd fd, const fs::path& partial, const fs::path& target,
                          std::optional<std::uint32_t> modified, const MaybeStat& now, bool flush, bool replace) {
  if (modified) {
    timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*modified), 0}};
    if (::futimens(fd.get(), times) != 0) return std::unexpected(io_error(errno, partial.string()));
  }
  if (now && S_ISREG(now->st_mode) && ::fchmod(fd.get(), now->st_mode & 07777) != 0)
    return std::unexpected(io_error(errno, partial.string()));
  if (flush && ::fsync(fd.get()) != 0) return std::unexpected(io_error(errno, partial.string()));
  fd.reset();
  if (replace) {
    if (::rename(partial.c_str(), target.c_str()) != 0) return std::unexpected(io_error(errno, target.string()));
  } else if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return Placed::TargetAppeared;
    return std::unexpected(io_error(errno, target.string()));
  }
  if (flush) {
    auto parent = target.parent_path();
    base::UniqueFd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0) return std::unexpected(io_error(errno, parent.string()));
  }
  return Placed::Done;
}

Result<Placed> place_now(const fs::path& partial, const fs::path& target, std::optional<std::uint32_t> modified,
                         const MaybeStat& now, bool flush, bool replace) {
  base::UniqueFd fd(::open(partial.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(io_error(errno, partial.string()));
  return place_open(std::move(fd), partial, target, modified, now, flush, replace);
}

asio::awaitable<Result<Placed>> place_partial(fs::path partial, fs::path target, std::optional<std::uint32_t> modified,
                                              MaybeStat now, bool flush, bool replace) {
  std::function<Result<Placed>()> job = [=] { return place_now(partial, target, modified, now, flush, replace); };
  co_return co_await run_local(std::move(job));
}

// The target looked at once more and, when it is as it was at the start (or
// still absent), the partial put in place in the same call of the pool.
struct Placement {
  MaybeStat now;
  std::optional<Placed> placed;  // none: the target changed, ask first
};

// `contents`: a small file's bytes, which go into a new partial file first, in
// the same call; without them the partial file holds the data already.
asio::awaitable<Result<Placement>> place_if_unchanged(fs::path partial, fs::path target,
                                                      std::optional<std::uint32_t> modified, MaybeStat at_start,
                                                      bool flush, std::optional<Pieces> contents, PartialStart start) {
  std::function<Result<Placement>()> job = [=, contents = std::move(contents)]() -> Result<Placement> {
    std::optional<base::UniqueFd> filled;
    if (contents) {
      auto fd = open_partial_now(partial, 0, start);
      if (!fd) return std::unexpected(fd.error());
      if (auto w = write_pieces((*fd)->get(), 0, *contents); !w) return std::unexpected(w.error());
      filled.emplace((*fd)->release());
    }
    auto now = local_lstat(target);
    if (!now) return std::unexpected(now.error());
    if (*now && (!at_start || !same_local(*at_start, **now))) return Placement{*now, std::nullopt};
    TransferCheckpoint::reach("placing");
    auto placed = filled ? place_open(std::move(*filled), partial, target, modified, *now, flush, now->has_value())
                         : place_now(partial, target, modified, *now, flush, now->has_value());
    if (!placed) return std::unexpected(placed.error());
    return Placement{*now, *placed};
  };
  co_return co_await run_local(std::move(job));
}

asio::awaitable<Result<bool>> finish_download(DownloadRun& run, const DownloadItem& item, fs::path partial,
                                              MaybeStat at_start, bool flush,
                                              std::optional<Pieces> contents = std::nullopt,
                                              PartialStart start = PartialStart::New) {
  const std::string shown = item.target.string();
  KORVANE_CO_TRY(first, co_await place_if_unchanged(partial, item.target, item.metadata.modified, at_start, flush,
                                                    std::move(contents), start));
  Placed placed = Placed::TargetAppeared;
  if (first.placed) {
    placed = *first.placed;
  } else {
    KORVANE_CO_TRY(overwrite, co_await ask_download_overwrite(run, shown, *first.now, true));
    if (!overwrite) co_return false;
    KORVANE_CO_TRY(again, co_await place_partial(partial, item.target, item.metadata.modified, first.now, flush, true));
    placed = again;
  }
  if (placed == Placed::Done) co_return true;
  // Something took the name after the last look: ask before it is replaced.
  KORVANE_CO_TRY(appeared, co_await lookup(item.target));
  if (appeared) {
    KORVANE_CO_TRY(overwrite, co_await ask_download_overwrite(run, shown, *appeared, true));
    if (!overwrite) co_return false;
  }
  KORVANE_CO_TRY(again, co_await place_partial(partial, item.target, item.metadata.modified, appeared, flush, true));
  (void)again;
  co_return true;
}

// Making the partial file new found a file already there, which took the name after
// the last look.
bool taken_meanwhile(const Error& e) {
  const auto* io = e.get<IoError>();
  return io && io->code == EEXIST;
}

asio::awaitable<void> remove_quietly(fs::path path) {
  std::function<int()> job = [path] { return ::unlink(path.c_str()); };
  (void)co_await run_local(std::move(job));
}

// ---- one item ----

Error partial_clash(const fs::path& target) {
  DownloadError e;
  e.kind = DownloadError::Kind::PartialClash;
  e.path = partial_path(target);
  return e;
}

// A small file: its bytes are kept in memory and go into the partial file, which
// then takes the target's place, in one call at the end. When the server
// answered a READ short, the rest comes through the partial file on a new handle.
asio::awaitable<Result<bool>> read_and_place(DownloadRun& run, const DownloadItem& item, const fs::path& partial,
                                             MaybeStat existing, std::uint64_t file_id, SftpHandle handle,
                                             PartialStart start) {
  KORVANE_CO_TRY(read, co_await read_small(run, item, std::move(handle)));
  if (read.complete) {
    auto placed = co_await finish_download(run, item, partial, existing, false, std::move(read.pieces), start);
    if (placed && *placed) run.plan->tracker.progress_add_bytes(file_id, read.bytes, read.bytes, run.emit);
    co_return placed;
  }
  KORVANE_CO_TRY(fd, co_await open_partial(partial, 0, start));
  auto written = co_await write_run(fd, 0, std::move(read.pieces));
  KORVANE_CO_TRY_VOID(std::move(*written.written));
  fd.reset();
  run.plan->tracker.progress_add_bytes(file_id, read.bytes, read.bytes, run.emit);
  KORVANE_CO_TRY_VOID(co_await download_chunks(run, item, partial, read.bytes, file_id, PartialStart::Replace));
  co_return co_await finish_download(run, item, partial, existing, false);
}

asio::awaitable<Result<SftpHandle>> open_source(DownloadRun& run, const DownloadItem& item) {
  co_return co_await run_controlled(run.control, open_read_owned(run.client, item.source));
}

// `opened` is the source, opened while the target was looked at. It is closed before
// any question, so that no question waits with the source held open.
asio::awaitable<Result<bool>> plain_download(DownloadRun& run, const DownloadItem& item, MaybeStat existing,
                                             std::uint64_t file_id, std::optional<SftpHandle> opened) {
  auto& p = *run.plan;
  if (!p.started_targets.contains(item.target) && existing) {
    if (opened) co_await close_quietly(run.client, *std::exchange(opened, std::nullopt));
    KORVANE_CO_TRY(overwrite, co_await ask_download_overwrite(run, item.target.string(), *existing, false));
    if (!overwrite) co_return false;
  }
  // A small file keeps no record, so a file at its partial path is never its own.
  const fs::path partial = partial_path(item.target);
  KORVANE_CO_TRY(part, co_await lookup(partial));
  if (part) {
    if (opened) co_await close_quietly(run.client, *std::exchange(opened, std::nullopt));
    KORVANE_CO_TRY(overwrite, co_await ask_partial_overwrite(run, partial, *part));
    if (!overwrite) co_return false;
  }
  p.started_targets.insert(item.target);
  if (!opened) {
    KORVANE_CO_TRY(handle, co_await open_source(run, item));
    opened = std::move(handle);
  }
  const auto start = part ? PartialStart::Replace : PartialStart::New;
  auto finished = co_await read_and_place(run, item, partial, existing, file_id, std::move(*opened), start);
  // A partial file that could not be made new belongs to someone else, so it stays.
  if (!finished || !*finished) {
    if (finished || start != PartialStart::New || !taken_meanwhile(finished.error())) co_await remove_quietly(partial);
  }
  co_return finished;
}

asio::awaitable<Result<bool>> resumable_download(DownloadRun& run, const DownloadItem& item, MaybeStat existing,
                                                 std::uint64_t file_id) {
  auto& p = *run.plan;
  const fs::path partial = partial_path(item.target);
  std::function<Result<std::optional<DownloadRecord>>()> load =
      [j = p.journal, e = p.endpoint, s = item.source, t = item.target] { return load_download_record(j, e, s, t); };
  KORVANE_CO_TRY(record, co_await run_local(std::move(load)));
  KORVANE_CO_TRY(part, co_await lookup(partial));
  // The resume record says which download the partial file belongs to; a file it does
  // not name belongs to another.
  const bool own = record && check_download_record(*record, p.endpoint, p.host_key, item.source, item.target);
  const bool matches = own && record->source_metadata == item.metadata;
  const bool started = p.started_targets.contains(item.target);
  // Only the continuation of a download that the user let replace the target
  // goes on without asking: a record alone is not that.
  if (!started && !(matches && part) && existing) {
    KORVANE_CO_TRY(overwrite, co_await ask_download_overwrite(run, item.target.string(), *existing, false));
    if (!overwrite) co_return false;
  }
  std::uint64_t offset = 0;
  if (part && !S_ISREG(part->st_mode)) co_return std::unexpected(partial_not_file(partial));
  if (part && !own) {
    KORVANE_CO_TRY(overwrite, co_await ask_partial_overwrite(run, partial, *part));
    if (!overwrite) co_return false;
  } else if (part) {
    const auto part_size = static_cast<std::uint64_t>(part->st_size);
    std::optional<Error> invalid;
    if (part_size > item.metadata.size)
      invalid = download_error(DownloadError::Kind::PartialTooLarge);
    else if (!matches)
      invalid = download_error(DownloadError::Kind::SourceChanged);
    if (invalid) {
      KORVANE_CO_TRY(answer, co_await ask(run, item.source, *invalid, question::kInvalidResume));
      if (answer.second != choice::kRestart) co_return false;
    } else if (started) {
      offset = part_size;
    } else {
      KORVANE_CO_TRY(answer, co_await ask(run, item.source, download_error(DownloadError::Kind::ResumeFound),
                                          question::kResumeFound));
      if (answer.second == choice::kSkip) co_return false;
      if (answer.second != choice::kRestart) offset = part_size;
    }
  }
  p.started_targets.insert(item.target);
  auto fresh = new_download_record(p.endpoint, p.host_key, item.source, item.metadata, item.target);
  std::function<Result<void>()> save = [j = p.journal, fresh] { return save_download_record(j, fresh); };
  KORVANE_CO_TRY_VOID(co_await run_local(std::move(save)));
  const auto start = part ? PartialStart::Replace : PartialStart::New;
  auto chunks = co_await download_chunks(run, item, partial, offset, file_id, start);
  if (!chunks) {
    // The record must not claim a file that took the partial's name meanwhile.
    if (start == PartialStart::New && taken_meanwhile(chunks.error())) {
      std::function<Result<void>()> drop = [j = p.journal, fresh] { return remove_download_record(j, fresh); };
      (void)co_await run_local(std::move(drop));
    }
    co_return std::unexpected(chunks.error());
  }
  KORVANE_CO_TRY(finished, co_await finish_download(run, item, partial, existing, true));
  if (!finished) co_return false;
  std::function<Result<void>()> remove = [j = p.journal, fresh] { return remove_download_record(j, fresh); };
  KORVANE_CO_TRY_VOID(co_await run_local(std::move(remove)));
  co_return true;
}

asio::awaitable<Result<bool>> attempt(DownloadRun& run, const DownloadItem& item, std::uint64_t file_id) {
  auto& p = *run.plan;
  if (std::any_of(p.failed_folders.begin(), p.failed_folders.end(),
                  [&](const fs::path& f) { return lies_inside(item.target, f); }))
    co_return std::unexpected(download_error(DownloadError::Kind::ParentMissing));
  if (item.planning_error) co_return std::unexpected(*item.planning_error);
  if (item.metadata.kind == FileKind::File && item.metadata.size < kResumableSize) {
    // Opening the source changes nothing, so it runs while the target is looked at.
    KORVANE_CO_TRY_VOID(check_stopped(run.control));
    using namespace asio::experimental::awaitable_operators;
    auto [existing, handle] = co_await (lookup(item.target) && open_source(run, item));
    if (!existing || !handle) {
      if (handle) co_await close_quietly(run.client, *handle);
      co_return std::unexpected(!existing ? existing.error() : handle.error());
    }
    co_return co_await plain_download(run, item, *existing, file_id, std::move(*handle));
  }
  KORVANE_CO_TRY(existing, co_await lookup(item.target));
  switch (item.metadata.kind) {
    case FileKind::Directory: {
      if (existing) {
        if (S_ISDIR(existing->st_mode)) co_return true;
        co_return std::unexpected(download_error(DownloadError::Kind::FileInTheWay));
      }
      std::function<Result<void>()> make = [t = item.target]() -> Result<void> {
        if (::mkdir(t.c_str(), 0777) != 0) return std::unexpected(io_error(errno, t.string()));
        return {};
      };
      KORVANE_CO_TRY_VOID(co_await run_local(std::move(make)));
      co_return true;
    }
    case FileKind::Symlink: {
      KORVANE_CO_TRY(link, co_await controlled_read_link(run.control, run.client, item.source));
      (void)link;
      if (existing) {
        KORVANE_CO_TRY(overwrite, co_await ask_download_overwrite(run, item.target.string(), *existing, false));
        if (!overwrite) co_return false;
      }
      co_return std::unexpected(download_error(DownloadError::Kind::LinksUnsupported));
    }
    case FileKind::Other: co_return std::unexpected(download_error(DownloadError::Kind::SpecialFile));
    case FileKind::File: break;
  }
  co_return co_await resumable_download(run, item, existing, file_id);
}

asio::awaitable<StepResult> replan_item(std::shared_ptr<DownloadRun> run, DownloadItem item, std::uint64_t file_id,
                                        std::uint64_t size) {
  auto& p = *run->plan;
  if (!item.target.has_parent_path() || item.target.parent_path() == item.target)
    co_return std::unexpected(download_error(DownloadError::Kind::TargetInvalid));
  std::vector<std::string> sources{item.source};
  KORVANE_CO_TRY(batch, new_download_batch(std::move(sources), item.target.parent_path()));
  KORVANE_CO_TRY(fresh, co_await plan_download(p.journal, batch, p.endpoint, p.host_key, run->client, run->control));
  co_return take_replanned_items(p, std::move(fresh), file_id, size);
}

asio::awaitable<StepResult> download_file(std::shared_ptr<DownloadRun> run, std::size_t index) {
  auto& p = *run->plan;
  const DownloadItem item = p.items[index];
  const std::string shown = item.target.string();
  const std::uint64_t size = item.metadata.kind == FileKind::File ? item.metadata.size : 0;
  const auto file_id = p.tracker.progress_add_file(item.source, shown, size, run->emit);
  // An item that failed in planning writes nothing and holds no target: two of them shown
  // under one name (a name listed twice) each fail alone, not as a busy target.
  std::optional<TransferClaim> claim;
  if (!item.planning_error) {
    claim = claim_transfer_target(download_target_key(shown));
    if (!claim) co_return std::unexpected(download_error(DownloadError::Kind::TargetBusy));
  }
  const bool writes_partial = item.metadata.kind == FileKind::File && !item.planning_error;
  std::optional<TransferClaim> partial_claim;
  for (;;) {
    // The partial path is held like a target, so that no other download makes
    // it its target while this one writes there.
    if (writes_partial && !partial_claim)
      partial_claim = claim_transfer_target(download_target_key(partial_path(item.target).string()));
    Result<bool> done = std::unexpected(partial_clash(item.target));
    if (!writes_partial || partial_claim) done = co_await attempt(*run, item, file_id);
    if (done) {
      ItemResult result{shown, std::nullopt, *done ? ItemOutcome::Done : ItemOutcome::Skipped};
      if (item.metadata.kind == FileKind::Directory) p.tracker.progress_note_folder(result.outcome);
      p.tracker.progress_finish_file(file_id, std::move(result), size, run->emit);
      co_return std::vector<std::size_t>{};
    }
    if (ends_the_run(done.error())) co_return std::unexpected(done.error());
    Error failure = done.error();
    Error reason(DownloadError{DownloadError::Kind::Failed}, failure);
    KORVANE_CO_TRY(answer, co_await ask(*run, escaped_name(item.source), reason, question::kFailed));
    if (answer.second == choice::kRetry) {
      if (!item.planning_error) continue;
      co_return co_await replan_item(run, item, file_id, size);
    }
    ItemResult result{shown, failure, ItemOutcome::Failed};
    p.tracker.progress_finish_file(file_id, std::move(result), size, run->emit);
    if (item.metadata.kind == FileKind::Directory) p.failed_folders.push_back(item.target);
    co_return std::vector<std::size_t>{};
  }
}

// ---- planning ----

struct Work {
  std::string remote;
  Result<fs::path> local;  // or why the item can't be written
  std::optional<FileMetadata> metadata;
  std::size_t depth = 0;
  fs::path listed;  // where an item that can't be written is shown
};

Result<fs::path> local_of(const fs::path& folder, std::string name) {
  auto valid = validate_local_name(std::move(name));
  if (!valid) return std::unexpected(valid.error());
  return folder / *valid;
}

// Where an item that can't be written is listed: its name escaped, so that
// neither a "/" nor a control character reaches a path or a text.
fs::path listed_target(const fs::path& folder, std::string_view name) {
  std::string shown;
  for (char c : escaped_name(name)) {
    if (c == '/')
      shown += "\\x2f";
    else
      shown += c;
  }
  if (shown == ".") shown = "\\x2e";
  if (shown == "..") shown = "\\x2e\\x2e";
  return folder / shown;
}

bool covers(const std::string& kept, const std::string& source) {
  std::string base = kept;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return source.size() > base.size() && source.starts_with(base) && source[base.size()] == '/';
}

Error plan_limit(DownloadError::Kind kind, std::uint64_t limit) {
  DownloadError e;
  e.kind = kind;
  e.size = limit;
  return e;
}

// The walk's bounds: items planned or waiting, and the memory they hold.
struct PlanBudget {
  const PlanLimits& limits;
  std::size_t items = 0;
  std::uint64_t bytes = 0;
  Result<void> take(const std::string& remote, const fs::path& local) {
    ++items;
    bytes += remote.size() + local.native().size() + sizeof(DownloadItem);
    if (items > limits.items) return std::unexpected(plan_limit(DownloadError::Kind::PlanTooLarge, limits.items));
    if (bytes > limits.bytes) return std::unexpected(plan_limit(DownloadError::Kind::PlanTooLarge, items - 1));
    return {};
  }
  std::size_t items_left() const { return items < limits.items ? limits.items - items : 0; }
  std::uint64_t bytes_left() const { return bytes < limits.bytes ? limits.bytes - bytes : 0; }
};

// A file whose partial path is another item's target would write into that
// item's file, or have its partial taken by it: it fails instead.
void mark_partial_clashes(std::vector<DownloadItem>& items) {
  std::set<fs::path> targets;
  for (const auto& item : items)
    if (!item.planning_error) targets.insert(item.target);
  for (auto& item : items) {
    if (item.planning_error || item.metadata.kind != FileKind::File) continue;
    auto partial = partial_path(item.target);
    if (!targets.contains(partial)) continue;
    DownloadError e;
    e.kind = DownloadError::Kind::PartialClash;
    e.path = std::move(partial);
    item.planning_error = Error(std::move(e));
  }
}

// The entries of one listing as work, the smallest name on top; a name that no
// path can hold, that is listed twice or can't be a local name fails alone.
Result<void> push_entries(std::vector<Work>& stack, const Work& folder, ListedEntries listed_entries,
                          PlanBudget& budget) {
  const auto& entries = listed_entries.entries;
  std::vector<const Error*> refused(entries.size(), nullptr);
  for (const auto& [at, why] : listed_entries.refused) refused[at] = &why;
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return entries[a].name > entries[b].name; });
  const auto name_at = [&](std::size_t i) -> const std::string& { return entries[order[i]].name; };
  for (std::size_t i = 0; i < order.size(); ++i) {
    const RemoteEntry& e = entries[order[i]];
    const std::string& name = e.name;
    // Both of a name listed twice: which one is meant can't be told.
    const bool repeated = (i > 0 && name_at(i - 1) == name) || (i + 1 < order.size() && name_at(i + 1) == name);
    const fs::path listed = listed_target(*folder.local, name);
    Work work{folder.remote + (folder.remote.ends_with('/') ? "" : "/") + name, std::unexpected(Error(Cancelled{})),
              FileMetadata{}, folder.depth + 1, listed};
    if (const Error* why = refused[order[i]]) {
      work.local = std::unexpected(*why);
    } else if (repeated) {
      work.local = std::unexpected(Error(SftpError{SftpError::Kind::AmbiguousName}));
    } else {
      work.metadata = FileMetadata{e.kind, e.size, e.modified, e.permissions};
      work.local = local_of(*folder.local, name);
    }
    KORVANE_TRY_VOID(budget.take(work.remote, work.local ? *work.local : listed));
    stack.push_back(std::move(work));
  }
  return {};
}

}  // namespace

asio::awaitable<Result<DownloadPlan>> plan_download(fs::path journal, TransferBatch batch, std::string endpoint,
                                                    std::string host_key, SharedClient client, TransferControl control,
                                                    PlanLimits limits) {
  auto sources = batch.remote_sources;
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  std::vector<std::string> kept;
  for (auto& s : sources)
    if (std::none_of(kept.begin(), kept.end(), [&](const std::string& k) { return covers(k, s); }))
      kept.push_back(std::move(s));
  const fs::path folder = batch.local_target;
  PlanBudget budget{limits};
  std::vector<Work> stack;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    std::string name = batch.target_name ? *batch.target_name : remote_file_name(*it);
    auto local = local_of(folder, name);
    const fs::path listed = listed_target(folder, name);
    KORVANE_CO_TRY_VOID(budget.take(*it, local ? *local : listed));
    stack.push_back(Work{*it, std::move(local), std::nullopt, 0, listed});
  }

  DownloadPlan plan;
  while (!stack.empty()) {
    Work w = std::move(stack.back());
    stack.pop_back();
    KORVANE_CO_TRY_VOID(check_stopped(control));
    if (!w.local) {
      plan.items.push_back(DownloadItem{w.remote, w.listed, FileMetadata{}, w.local.error()});
      continue;
    }
    if (!w.metadata) {
      auto found = co_await controlled_lstat(control, client, w.remote);
      if (!found) {
        if (ends_the_run(found.error())) co_return std::unexpected(found.error());
        plan.items.push_back(DownloadItem{w.remote, *w.local, FileMetadata{}, found.error()});
        continue;
      }
      if (!*found) {
        plan.items.push_back(
            DownloadItem{w.remote, *w.local, FileMetadata{}, download_error(DownloadError::Kind::SourceMissing)});
        continue;
      }
      w.metadata = **found;
    }
    const FileMetadata meta = *w.metadata;
    if (meta.kind != FileKind::Directory) {
      plan.items.push_back(DownloadItem{w.remote, *w.local, meta, std::nullopt});
      continue;
    }
    if (w.depth >= limits.depth) co_return std::unexpected(plan_limit(DownloadError::Kind::PlanTooDeep, limits.depth));
    auto listed = co_await controlled_list_entries(control, client, w.remote,
                                                   ListLimit{budget.items_left(), budget.bytes_left()});
    if (!listed) {
      if (ends_the_run(listed.error())) co_return std::unexpected(listed.error());
      plan.items.push_back(DownloadItem{w.remote, *w.local, meta, listed.error()});
      continue;
    }
    plan.items.push_back(DownloadItem{w.remote, *w.local, meta, std::nullopt});
    KORVANE_CO_TRY_VOID(push_entries(stack, w, std::move(*listed), budget));
  }
  mark_partial_clashes(plan.items);

  std::uint64_t total = 0;
  for (const auto& item : plan.items)
    if (item.metadata.kind == FileKind::File) total = saturating_add(total, item.metadata.size);
  for (std::size_t i = 0; i < plan.items.size(); ++i) plan.pending.push_back(i);
  plan.tracker.fields().total_files = plan.items.size();
  plan.tracker.fields().total_folders = static_cast<std::uint64_t>(std::ranges::count_if(
      plan.items, [](const DownloadItem& item) { return item.metadata.kind == FileKind::Directory; }));
  plan.tracker.fields().total_bytes = total;
  plan.endpoint = std::move(endpoint);
  plan.host_key = std::move(host_key);
  plan.journal = std::move(journal);
  plan.single = batch.kind == 1;
  co_return plan;
}

asio::awaitable<Result<void>> download_files_parallel(std::shared_ptr<DownloadRun> run) {
  auto plan = run->plan;
  auto step = [run](std::size_t i) { return download_file(run, i); };
  auto blocks = [plan](std::size_t candidate, std::size_t running) {
    const auto& r = plan->items[running];
    if (r.metadata.kind != FileKind::Directory) return false;
    const auto& target = plan->items[candidate].target;
    return target.has_parent_path() && target.parent_path() == r.target;
  };
  co_return co_await run_batch_files(plan, step, blocks, run->emit);
}

}  // namespace korvane::ssh::sftp

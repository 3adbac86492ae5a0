/*
 * Uploads local files, folders and links over SFTP. plan_upload walks the sources into a list of
 * items, and upload_files_parallel gives run_batch_files the step that uploads one item and asks
 * the user when it fails. A small file new to the server is written straight into its target;
 * other files and links go to a ".filepart" name and are renamed into place, with an old target
 * moved to a backup name first. A journal record is saved ahead of those renames, so a later
 * attempt can tell how far the replace got. The steps share the plan: its sets of created folders,
 * failed folders and started targets decide which lookups and questions can be left out.
 */
#include "ssh/sftp/upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <limits>

#include "base/saturating.h"
#include "base/unicode.h"
#include "base/try.h"
#include "base/unique_fd.h"
#include "ssh/sftp/blocking.h"
#include "ssh/sftp/checkpoint.h"
#include "ssh/sftp/engine.h"
#include "ssh/sftp/replan.h"
#include "ssh/sftp/local_files.h"
#include "ssh/sftp/remote_path.h"
#include "ssh/sftp/transfer_target.h"

namespace korvane::ssh::sftp {
namespace fs = std::filesystem;
namespace {

using base::saturating_add;

using MaybeMeta = std::optional<FileMetadata>;
using Answer = std::pair<std::uint8_t, std::uint8_t>;

Error upload_error(UploadError::Kind kind) {
  UploadError e;
  e.kind = kind;
  return e;
}

Error existing_error(UploadError::Kind kind, const FileMetadata& m) {
  UploadError e;
  e.kind = kind;
  e.size = m.size;
  if (m.modified) e.modified = *m.modified;
  return e;
}

// Whole seconds for the 32-bit time field of SFTP; the fraction is dropped, so 1,500,000,000 ns
// gives 1. From 2^32 seconds on there is no value, since a cast would wrap to a wrong early date.
std::optional<std::uint32_t> seconds_of(const SourceMetadata& m) {
  const u128 s = m.modified_ns / 1'000'000'000u;
  if (s >= (u128{1} << 32)) return std::nullopt;
  return static_cast<std::uint32_t>(s);
}

// Success and "no such file" both count as removed, so a cleanup that was cut off halfway can be
// run again without failing on what is already gone.
bool missing_is_fine(const Result<void>& r) {
  if (r) return true;
  const auto* st = r.error().get<SftpStatusError>();
  return st && st->code == fx::kNoSuchFile;
}

// The journal's calls leave the runtime like every other local call.
asio::awaitable<Result<std::optional<ResumeRecord>>> load_record(fs::path journal, std::string endpoint,
                                                                 fs::path source, std::string target) {
  // The captures are copies, so the job depends on nothing in this coroutine's frame while it runs
  // elsewhere.
  std::function<Result<std::optional<ResumeRecord>>()> job = [journal, endpoint, source, target] {
    return load_upload_record(journal, endpoint, source, target);
  };
  co_return co_await run_local(std::move(job));
}

asio::awaitable<Result<void>> save_record(fs::path journal, ResumeRecord record) {
  std::function<Result<void>()> job = [journal, record] { return save_upload_record(journal, record); };
  auto saved = co_await run_local(std::move(job));
  // The checkpoint is reached after a successful save, so whoever waits on it can rely on the
  // phase being in the journal. Phases without a name here, such as Ready and BackedUp, report
  // "Other".
  if (saved)
    TransferCheckpoint::reach(record.phase == ResumePhase::Writing      ? "Writing"
                              : record.phase == ResumePhase::BackingUp  ? "BackingUp"
                              : record.phase == ResumePhase::Publishing ? "Publishing"
                                                                        : "Other");
  co_return saved;
}

asio::awaitable<Result<void>> remove_record(fs::path journal, ResumeRecord record) {
  std::function<Result<void>()> job = [journal, record] { return remove_upload_record(journal, record); };
  co_return co_await run_local(std::move(job));
}

asio::awaitable<Result<SourceMetadata>> source_metadata(const TransferControl& control, fs::path source) {
  KORVANE_CO_TRY_VOID(check_stopped(control));
  std::function<Result<SourceMetadata>()> job = [source] { return read_source_metadata(source); };
  co_return co_await run_local(std::move(job));
}

asio::awaitable<Result<std::string>> link_target_of(fs::path source) {
  std::function<Result<std::string>()> job = [source] { return local_link_target(source); };
  co_return co_await run_local(std::move(job));
}

using Chunks = std::vector<WriteChunk>;

// Reads the chunks of [offset, offset + bytes), each into the WRITE that will
// carry it; a short file is "early eof".
Result<Chunks> read_local_chunks(int fd, std::uint64_t offset, std::uint64_t bytes) {
  Chunks out;
  std::uint64_t at = offset;
  const std::uint64_t end = offset + bytes;
  while (at < end) {
    // The last chunk is cut to what is left: a range of two and a half chunks gives two full ones
    // and a half one.
    WriteChunk chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kTransferChunk, end - at)));
    const std::span<std::uint8_t> room = chunk.data();
    std::size_t filled = 0;
    while (filled < room.size()) {
      // pread may give fewer bytes than asked, so the loop goes on until the chunk is full. It
      // takes an explicit offset and leaves the descriptor's own position alone.
      const ssize_t n = ::pread(fd, room.data() + filled, room.size() - filled, static_cast<off_t>(at + filled));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(io_error(errno, "read"));
      // Zero bytes before the range is full means the file got shorter after its size was taken;
      // sending the rest of the buffer would upload bytes the file does not have.
      if (n == 0) return std::unexpected(Error(IoError{EIO, "early eof"}));
      filled += static_cast<std::size_t>(n);
    }
    at += chunk.size();
    out.push_back(std::move(chunk));
  }
  return out;
}

struct OpenedLocal {
  // Shared, because a read job in the pool holds its own copy: the descriptor stays open until the
  // last holder is done, also when the upload has already given up.
  std::shared_ptr<base::UniqueFd> fd;
  struct stat st {};
  Chunks head;  // the first chunks, when they were read at the open
};

// The most chunks one read of the pool takes, and the most a file keeps read
// ahead of its WRITEs in flight.
constexpr std::uint64_t kMostPerRead = 8;

Result<OpenedLocal> open_local_now(const fs::path& source, bool read_head) {
  // With O_NOFOLLOW the open fails if the last part of the path has become a link since planning,
  // instead of sending the file it points to.
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(io_error(errno, source.string()));
  OpenedLocal out{std::make_shared<base::UniqueFd>(fd), {}, {}};
  // Type and size come from the open descriptor, not from the path, so they belong to the very
  // file that will be read even if the path is replaced meanwhile.
  if (::fstat(fd, &out.st) != 0) return std::unexpected(io_error(errno, source.string()));
  if (!S_ISREG(out.st.st_mode)) return std::unexpected(Error(JournalError::SourceNotFile));
  if (read_head && out.st.st_size > 0) {
    const auto size = static_cast<std::uint64_t>(out.st.st_size);
    // A failed read here is met again, in its place, by the pipeline.
    if (auto head = read_local_chunks(fd, 0, std::min(size, kMostPerRead * kTransferChunk)))
      out.head = std::move(*head);
  }
  return out;
}

asio::awaitable<Result<OpenedLocal>> open_local(fs::path source) {
  std::function<Result<OpenedLocal>()> job = [source] { return open_local_now(source, false); };
  co_return co_await run_local(std::move(job));
}

// What a small file's step needs of the disk, in one call of the pool: its
// resume record and, when it has none, the source opened and read.
struct SmallLookup {
  Result<std::optional<ResumeRecord>> record;
  // Empty when a record was found or when looking for one failed; in both cases the source has not
  // been opened.
  std::optional<Result<OpenedLocal>> local;
};

std::shared_ptr<base::OneShot<SmallLookup>> start_small_lookup(fs::path journal, std::string endpoint, fs::path source,
                                                               std::string target) {
  std::function<SmallLookup()> job = [journal, endpoint, source, target] {
    SmallLookup out{load_upload_record(journal, endpoint, source, target), std::nullopt};
    if (out.record && !*out.record) out.local = open_local_now(source, true);
    return out;
  };
  return start_local(std::move(job));
}

// An item whose planning failed is left out: run_upload_item asks about it and does not try to
// upload it, so an early look would be wasted.
bool is_small_file(const UploadItem& item) {
  return !item.planning_error && item.metadata.kind == FileKind::File && item.metadata.size < kResumableSize;
}

}  // namespace

// Stands outside the unnamed namespace because the plan's lookahead map holds pointers to it.
// `started` is when the look began, not when it finished, so the age check counts the whole time
// since the file may have been read.
struct SmallLookahead {
  std::shared_ptr<base::OneShot<SmallLookup>> slot;
  std::chrono::steady_clock::time_point started;
};

namespace {

// A look older than this (the item waited behind questions) is taken again, so
// that a file is not sent as it was long before its turn.
constexpr auto kLookaheadLife = std::chrono::seconds(1);

// The next item's first look starts while this one runs: it reads only local
// files (its record, and its source when it has none), so its turn starts with
// the server at once.
void look_ahead(UploadPlan& p) {
  if (p.pending.empty()) return;
  const std::size_t next = p.pending.front();
  const UploadItem& item = p.items[next];
  // The map is checked first, so a file that several running steps see at the front of the queue
  // is read once.
  if (!is_small_file(item) || p.lookahead.contains(next)) return;
  p.lookahead[next] = std::make_shared<SmallLookahead>(SmallLookahead{
      start_small_lookup(p.journal, p.endpoint, item.source, item.target), std::chrono::steady_clock::now()});
}

std::shared_ptr<SmallLookahead> take_lookahead(UploadPlan& p, std::size_t index) {
  auto it = p.lookahead.find(index);
  if (it == p.lookahead.end()) return nullptr;
  auto out = std::move(it->second);
  // The entry leaves the map whether or not it is still fresh. A stale one gives null, and
  // upload_file then starts a new look of its own.
  p.lookahead.erase(it);
  if (std::chrono::steady_clock::now() - out->started > kLookaheadLife) return nullptr;
  return out;
}

// ---- the write pipeline ----

// What the pipeline waits for: a WRITE answered, or a run of chunks read.
struct PipeEvent {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;  // of a write
  Result<void> written;
  std::optional<Result<Chunks>> read;
};

asio::awaitable<PipeEvent> write_piece(SharedClient client, SftpHandle handle, std::uint64_t offset, WriteChunk bytes) {
  // Taken before `bytes` is moved into the WRITE, since the answer does not say how much it covers
  // and the progress needs it.
  const auto length = static_cast<std::uint32_t>(bytes.size());
  auto r = co_await sftp_write(*client, handle, offset, std::move(bytes));
  co_return PipeEvent{offset, length, std::move(r), std::nullopt};
}

// The chunks of `bytes` from `offset`, in one call of the pool.
asio::awaitable<PipeEvent> read_chunks(std::shared_ptr<base::UniqueFd> fd, std::uint64_t offset, std::uint64_t bytes) {
  std::function<Result<Chunks>()> job = [fd, offset, bytes] { return read_local_chunks(fd->get(), offset, bytes); };
  auto read = co_await run_local(std::move(job));
  co_return PipeEvent{offset, 0, Result<void>{}, std::move(read)};
}

// At most `transfer_window` WRITEs in flight. A slot is refilled as soon as
// its answer comes (a sender that waits for several answers sends nothing to
// carry its acknowledgements, and a peer that holds small segments back then
// stalls for the delayed-ack timer), from chunks read ahead: the local file is
// read in the background, one read of the pool at a time, keeping up to
// kMostPerRead chunks ready beyond the window, so that a refill waits for no
// read and a read serves several answers. `head`: chunks from `start` read already.
asio::awaitable<Result<void>> upload_chunks(UploadRun& run, const SftpHandle& handle,
                                            std::shared_ptr<base::UniqueFd> fd, std::uint64_t start, std::uint64_t end,
                                            std::uint64_t file_id, Chunks head = {}) {
  auto& tracker = run.plan->tracker;
  // Adds no bytes but sets the position to `start`, so a resumed file shows the part already there
  // without counting it as sent now.
  tracker.progress_add_bytes(file_id, 0, start, run.emit);
  JobSet<PipeEvent> jobs(co_await asio::this_coro::executor);
  auto stop = run.control.stop;
  std::function<bool()> stopped = [&stop] { return stop.borrow_and_update() || stop.changed(); };
  // `next` is the offset of the next WRITE and `acked` the position reported as progress.
  // `in_flight` counts WRITEs and leaves out the background read, which `reading` tracks.
  std::uint64_t next = start, acked = start, job = 0, in_flight = 0;
  std::deque<WriteChunk> ready = {std::make_move_iterator(head.begin()), std::make_move_iterator(head.end())};
  std::uint64_t read_to = start;  // where the next read starts
  // The reading begins behind the chunks handed in, or the same bytes would be read and queued
  // twice.
  for (const auto& c : ready) read_to += c.size();
  bool reading = false;
  for (;;) {
    // Loaded again on each round, so a changed window also affects an upload that is already
    // running. At least 1, because with 0 no WRITE would be sent and the loop could not reach the
    // end.
    const std::uint64_t window = std::max<std::size_t>(1, transfer_window.load());
    if (!ready.empty() && next < end && in_flight < window) {
      KORVANE_CO_TRY_VOID(check_stopped(run.control));
      while (!ready.empty() && next < end && in_flight < window) {
        WriteChunk c = std::move(ready.front());
        ready.pop_front();
        // Keeps the upload within `end`, the size that was settled before it began, should a chunk
        // handed in reach past it.
        if (c.size() > end - next) c.truncate(static_cast<std::size_t>(end - next));
        const auto n = c.size();
        jobs.add(job++, write_piece(run.client, handle, next, std::move(c)));
        next += n;
        ++in_flight;
      }
    }
    // A read starts once half the chunks ready have gone.
    if (!reading && read_to < end && ready.size() <= kMostPerRead / 2) {
      KORVANE_CO_TRY_VOID(check_stopped(run.control));
      // Fills the queue back up to kMostPerRead: with 3 chunks ready it asks for 5, or for less
      // when the file ends sooner.
      const std::uint64_t bytes =
          std::min<std::uint64_t>((kMostPerRead - ready.size()) * kTransferChunk, end - read_to);
      jobs.add(job++, read_chunks(fd, read_to, bytes));
      // Moves on as soon as the read is started, not when it finishes. As one read runs at a time,
      // its chunks are appended in file order, which the sender relies on: a WRITE gets its offset
      // from `next`, not from the chunk.
      read_to += bytes;
      reading = true;
    }
    // Finished when everything is sent, answered and no read is out. With start equal to end this
    // holds on the first round, so a partial that was already complete sends no data.
    if (!reading && in_flight == 0 && next >= end) co_return Result<void>{};
    auto done = co_await jobs.next_unless(stop, stopped);
    if (!done) {
      if (stopped()) co_return std::unexpected(Error(Cancelled{}));
      co_return std::unexpected(upload_error(UploadError::Kind::PipelineEnded));
    }
    PipeEvent& e = done->second;
    if (e.read) {
      reading = false;
      if (!*e.read) co_return std::unexpected(e.read->error());
      // The new chunks are sent at the top of the next round, where the window is checked again.
      for (auto& c : **e.read) ready.push_back(std::move(c));
      continue;
    }
    --in_flight;
    if (!e.written) co_return std::unexpected(e.written.error());
    // Answers may come in another order than their WRITEs, so this is a sum of answered lengths
    // and not proof that all bytes below it have arrived.
    acked += e.length;
    tracker.progress_add_bytes(file_id, e.length, acked, run.emit);
  }
}

// ---- questions ----

asio::awaitable<Result<bool>> ask_overwrite(UploadRun& run, std::string target, MaybeMeta existing, bool changed) {
  // With `changed` set, the target differs from what the record noted, possibly by being gone.
  // That question is put even when there is nothing to overwrite, and a remembered answer does not
  // settle it.
  if (!existing && !changed) co_return true;
  if (existing && existing->kind == FileKind::Directory)
    co_return std::unexpected(upload_error(UploadError::Kind::FolderInTheWay));
  auto& plan = *run.plan;
  if (!changed && plan.remembered != kNoAnswer) co_return plan.remembered == choice::kOverwrite;
  auto guard = co_await run.questions->write();
  // Checked a second time: while this item waited for the lock, another may have been answered for
  // the whole batch, and the user should not be asked again.
  if (!changed && plan.remembered != kNoAnswer) co_return plan.remembered == choice::kOverwrite;
  Error reason =
      !existing ? upload_error(UploadError::Kind::TargetGone)
                : existing_error(changed ? UploadError::Kind::ExistsChanged : UploadError::Kind::Exists, *existing);
  auto answer = co_await put_batch_question(run, target, reason, question::kConflict);
  if (!answer) co_return std::unexpected(answer.error());
  // An answer for all is kept when it was given to a plain conflict. One about a target that
  // changed midway says nothing about the other files.
  if (answer->first && !changed) plan.remembered = answer->second;
  co_return answer->second == choice::kOverwrite;
}

asio::awaitable<Result<Answer>> ask(UploadRun& run, std::string target, Error reason, std::uint8_t kind) {
  co_return co_await ask_batch_question(run, std::move(target), std::move(reason), kind);
}

// ---- the replace protocol ----

asio::awaitable<Result<bool>> matches_upload(UploadRun& run, std::string path, const ResumeRecord& record) {
  KORVANE_CO_TRY(found, co_await controlled_lstat(run.control, run.client, path));
  if (!found) co_return false;
  if (!record.link_target)
    co_return found->kind == FileKind::File&& record.source_metadata && found->size == record.source_metadata->size;
  if (found->kind != FileKind::Symlink) co_return false;
  KORVANE_CO_TRY(link, co_await controlled_read_link(run.control, run.client, path));
  co_return link == *record.link_target;
}

asio::awaitable<Result<void>> remove_upload_backup(UploadRun& run, const ResumeRecord& record) {
  KORVANE_CO_TRY(backup, co_await sftp_lstat(*run.client, record.backup));
  if (backup) {
    // The backup must still look like the original that was moved there. Otherwise something else
    // took its name, and deleting it could destroy data that is not ours.
    if (backup != record.original)
      co_return std::unexpected(upload_error(UploadError::Kind::BackupChangedAfterPublish));
    auto removed = co_await sftp_remove(*run.client, record.backup);
    if (!missing_is_fine(removed)) co_return removed;
  }
  // The record goes last: if removing the backup fails, the journal still names it and the cleanup
  // can be tried again. A backup already gone counts as removed.
  co_return co_await remove_record(run.plan->journal, record);
}

// Moves the old target to the backup name, then the temporary to the target. Each phase is saved
// before its rename, so after an interruption the journal may be one step ahead of the server but
// not behind it; recover_upload checks the server to see which. `backed_up` says the first rename
// was done by an earlier attempt.
asio::awaitable<Result<bool>> publish_upload(UploadRun& run, ResumeRecord record, bool backed_up) {
  const auto& journal = run.plan->journal;
  // Tells whether there can be a backup to clean up after the publish: one made earlier, or one
  // made just below because there was an original.
  const bool cleanup = backed_up || record.original.has_value();
  if (!backed_up && record.original) {
    record.phase = ResumePhase::BackingUp;
    KORVANE_CO_TRY_VOID(co_await save_record(journal, record));
    KORVANE_CO_TRY_VOID(co_await controlled_rename(run.control, run.client, record.target, record.backup));
    TransferCheckpoint::reach("renamed");
  }
  record.phase = ResumePhase::Publishing;
  KORVANE_CO_TRY_VOID(co_await save_record(journal, record));
  auto renamed = co_await controlled_rename(run.control, run.client, record.temporary, record.target);
  if (renamed) {
    if (cleanup) {
      KORVANE_CO_TRY_VOID(co_await remove_upload_backup(run, record));
    } else {
      KORVANE_CO_TRY_VOID(co_await remove_record(journal, record));
    }
    co_return true;
  }
  // Rollback: only a backup whose target place is free goes back.
  Error failure = renamed.error();
  // After a stop or a lost connection nothing is rolled back here. The record stays at Publishing,
  // and the next attempt goes through recover_upload.
  if (ends_the_run(failure)) co_return std::unexpected(failure);
  KORVANE_CO_TRY(target, co_await sftp_lstat(*run.client, record.target));
  // Something occupies the target again, so moving the backup there could overwrite it; both are
  // left as they are.
  if (target) co_return std::unexpected(failure);
  KORVANE_CO_TRY(backup, co_await sftp_lstat(*run.client, record.backup));
  if (!backup) co_return std::unexpected(failure);
  KORVANE_CO_TRY_VOID(co_await sftp_rename(*run.client, record.backup, record.target));
  // Ready says that the temporary is complete and the original back in place. The next attempt
  // then goes through recover_upload and publishes without sending the data again. The caller
  // still gets the error of the failed rename.
  record.phase = ResumePhase::Ready;
  KORVANE_CO_TRY_VOID(co_await save_record(journal, record));
  co_return std::unexpected(failure);
}

// Compares the target as it is now with the state in the record, which is what the user agreed to
// replace. A difference is asked about: a no drops the temporary and the record, a yes makes the
// new state the one to replace. `record` is a reference so that the publish which follows works
// with the new original.
asio::awaitable<Result<bool>> confirm_target_unchanged(UploadRun& run, MaybeMeta now, ResumeRecord& record) {
  if (now == record.original) co_return true;
  KORVANE_CO_TRY(overwrite, co_await ask_overwrite(run, record.target, now, true));
  if (!overwrite) {
    auto& p = *run.plan;
    KORVANE_CO_TRY_VOID(co_await discard_upload(run.client, p.journal, p.endpoint, p.host_key, record));
    co_return false;
  }
  record.original = now;
  // Saved before the publish, because the backup is later compared with `original`; with the old
  // value a backup of the newly accepted target would be refused as changed.
  KORVANE_CO_TRY_VOID(co_await save_record(run.plan->journal, record));
  if (record.source_metadata) {
    // The temporary got its mode from the earlier original, so it is set again from the new one. A
    // link's record has no source metadata and skips this.
    std::optional<std::uint32_t> permissions;
    if (record.original && record.original->permissions) permissions = record.original->permissions;
    KORVANE_CO_TRY_VOID(co_await controlled_set_permissions(run.control, run.client, record.temporary, permissions,
                                                            seconds_of(*record.source_metadata)));
  }
  co_return true;
}

// Goes on with a replace that got past writing, judging by which of temporary, backup and target
// exist. Without a temporary it was either published already or cannot be confirmed. With one but
// no backup, the publish starts from the beginning; with a backup and a free target, just the last
// rename is left.
asio::awaitable<Result<bool>> recover_upload(UploadRun& run, ResumeRecord record) {
  auto& client = *run.client;
  KORVANE_CO_TRY(temporary, co_await controlled_lstat(run.control, run.client, record.temporary));
  if (!temporary) {
    // The temporary disappears when it is renamed, so in these phases its absence can mean
    // success. A target that matches the record confirms it, and the cleanup remains.
    if (record.phase == ResumePhase::Publishing || record.phase == ResumePhase::Published) {
      KORVANE_CO_TRY(published, co_await matches_upload(run, record.target, record));
      if (published) {
        KORVANE_CO_TRY_VOID(co_await remove_upload_backup(run, record));
        co_return true;
      }
    }
    KORVANE_CO_TRY(target, co_await sftp_lstat(client, record.target));
    if (!target) {
      // The old file sits under its backup name with nothing at the target, so it is put back
      // before the error is reported; otherwise the user would find the target gone.
      KORVANE_CO_TRY(backup, co_await sftp_lstat(client, record.backup));
      if (backup) KORVANE_CO_TRY_VOID(co_await sftp_rename(client, record.backup, record.target));
    }
    co_return std::unexpected(upload_error(UploadError::Kind::PublishUnconfirmed));
  }
  KORVANE_CO_TRY(complete, co_await matches_upload(run, record.temporary, record));
  // Past the Writing phase the temporary has to be complete. One of another size or kind was
  // changed since and must not be published.
  if (!complete) co_return std::unexpected(upload_error(UploadError::Kind::TemporaryChanged));
  KORVANE_CO_TRY(backup, co_await controlled_lstat(run.control, run.client, record.backup));
  KORVANE_CO_TRY(target, co_await controlled_lstat(run.control, run.client, record.target));
  if (!backup) {
    KORVANE_CO_TRY(go_on, co_await confirm_target_unchanged(run, target, record));
    if (!go_on) co_return false;
    co_return co_await publish_upload(run, record, false);
  }
  // The original is in the backup, so the target should be free. Anything there now was made by
  // someone else and is not overwritten.
  if (target) co_return std::unexpected(upload_error(UploadError::Kind::TargetCreated));
  if (backup != record.original) co_return std::unexpected(upload_error(UploadError::Kind::BackupChanged));
  record.phase = ResumePhase::BackedUp;
  KORVANE_CO_TRY_VOID(co_await save_record(run.plan->journal, record));
  co_return co_await publish_upload(run, record, true);
}

// ---- writing ----

// The CLOSE and the attribute request go out together; the close's error
// comes first.
asio::awaitable<Result<void>> close_with(SharedClient client, SftpHandle handle,
                                         asio::awaitable<Result<void>> attributes) {
  using namespace asio::experimental::awaitable_operators;
  // The && waits for both. A failure here is an ordinary Result and not an exception, so a failed
  // CLOSE does not cancel the attribute request.
  auto [closed, set] = co_await (sftp_close_handle(*client, handle) && std::move(attributes));
  if (!closed) co_return closed;
  co_return set;
}

// Takes everything by value, because an awaitable does not run until it is awaited: the path must
// live in this frame, not in that of the caller who built it.
asio::awaitable<Result<void>> sftp_set_permissions_owned(SharedClient client, std::string path,
                                                         std::optional<std::uint32_t> permissions,
                                                         std::optional<std::uint32_t> modified) {
  co_return co_await sftp_set_permissions(*client, path, permissions, modified);
}

asio::awaitable<Result<void>> close_quietly(SharedClient client, SftpHandle handle) {
  (void)co_await sftp_close_handle(*client, handle);
  // Reports success whatever the CLOSE gave, for callers that already hold the error worth
  // reporting.
  co_return Result<void>{};
}

asio::awaitable<Result<void>> write_resumable_temporary(UploadRun& run, const UploadItem& item,
                                                        const ResumeRecord& record, std::optional<MaybeMeta> known,
                                                        std::uint64_t file_id) {
  if (!record.source_metadata) co_return std::unexpected(upload_error(UploadError::Kind::RecordWithoutSource));
  const std::uint64_t end = record.source_metadata->size;
  MaybeMeta temporary;
  // `known` has two levels. Empty means nobody has looked, so the server is asked; set but holding
  // nothing means the temporary is known to be absent, and the round trip is saved.
  if (known) {
    temporary = *known;
  } else {
    KORVANE_CO_TRY(seen, co_await controlled_lstat(run.control, run.client, record.temporary));
    temporary = seen;
  }
  std::uint64_t start = 0;
  if (temporary) {
    if (temporary->kind != FileKind::File)
      co_return std::unexpected(upload_error(UploadError::Kind::TemporaryKindChanged));
    // A partial longer than the source cannot be its beginning, and WRITEs would not shorten it.
    if (temporary->size > end) co_return std::unexpected(upload_error(UploadError::Kind::PartialTooLarge));
    // The upload goes on where the partial ends: with 300 of 1000 bytes there, the first WRITE is
    // at 300.
    start = temporary->size;
  }
  KORVANE_CO_TRY(handle,
                 co_await controlled_open_write(run.control, run.client, record.temporary, !temporary.has_value()));
  // Opened after the remote handle, so a failure to open it falls into the same branch as a failed
  // write, where the handle is closed.
  auto local = co_await open_local(item.source);
  Result<void> written = local ? Result<void>{} : Result<void>(std::unexpected(local.error()));
  if (written) written = co_await upload_chunks(run, handle, local->fd, start, end, file_id);
  if (!written) {
    co_await close_quietly(run.client, handle);
    co_return written;
  }
  // A replaced file keeps its own mode: with 0640 on the old target and 0755 on the source, 0640
  // is set. The source's mode is used when the original gives none and the plan wants permissions;
  // otherwise no mode is sent.
  std::optional<std::uint32_t> permissions;
  if (record.original && record.original->permissions)
    permissions = record.original->permissions;
  else if (run.plan->permissions)
    permissions = item.metadata.permissions;
  co_return co_await close_with(run.client, handle,
                                controlled_set_permissions(run.control, run.client, record.temporary, permissions,
                                                           seconds_of(*record.source_metadata)));
}

// True for an empty file as well, since no chunks add up to 0. It is false when reading ahead
// failed or the file is longer than one read, and the pipeline then reads the rest.
bool whole_file(const Chunks& chunks, std::uint64_t size) {
  std::uint64_t n = 0;
  for (const auto& c : chunks) n += c.size();
  return n == size;
}

// Wraps the CLOSE and the attributes as a PipeEvent, so that they can wait in the same job set as
// the WRITEs; their result is carried in `written`.
asio::awaitable<PipeEvent> close_piece(SharedClient client, SftpHandle handle, std::string path,
                                       std::optional<std::uint32_t> permissions,
                                       std::optional<std::uint32_t> modified) {
  auto done = co_await close_with(client, handle, sftp_set_permissions_owned(client, path, permissions, modified));
  co_return PipeEvent{0, 0, std::move(done), std::nullopt};
}

// What a write of a whole file in one go gives: how the data went (a failed
// WRITE, a stop), and, when it all went, how the close and the attributes went.
struct WholeWrite {
  Result<void> data;
  Result<void> finish;
};

// A file whose bytes are all in memory: its WRITEs, the CLOSE and the attributes
// go out at once, one round trip in all. The server handles the requests of one
// file in the order they came, so the close and the times follow the data.
asio::awaitable<WholeWrite> write_and_close(UploadRun& run, const SftpHandle& handle, Chunks chunks, std::string path,
                                            std::optional<std::uint32_t> permissions,
                                            std::optional<std::uint32_t> modified, std::uint64_t file_id) {
  auto& tracker = run.plan->tracker;
  tracker.progress_add_bytes(file_id, 0, 0, run.emit);
  JobSet<PipeEvent> jobs(co_await asio::this_coro::executor);
  std::uint64_t at = 0, job = 0;
  for (auto& c : chunks) {
    const auto n = c.size();
    jobs.add(job++, write_piece(run.client, handle, at, std::move(c)));
    at += n;
  }
  // The number after the last WRITE: three chunks take 0, 1 and 2, and the close is 3. The number
  // is what tells its answer from theirs, as both arrive in `written`.
  const std::uint64_t close_job = job;
  jobs.add(close_job, close_piece(run.client, handle, std::move(path), permissions, modified));
  auto stop = run.control.stop;
  std::function<bool()> stopped = [&stop] { return stop.borrow_and_update() || stop.changed(); };
  WholeWrite out;
  std::uint64_t acked = 0;
  // Goes on after a failed WRITE until all answers are in, the close included, so that nothing
  // still uses the handle when the caller removes the file. The first failure is the one kept.
  while (!jobs.empty()) {
    auto done = co_await jobs.next_unless(stop, stopped);
    if (!done) {
      out.data = std::unexpected(stopped() ? Error(Cancelled{}) : upload_error(UploadError::Kind::PipelineEnded));
      co_return out;
    }
    PipeEvent& e = done->second;
    if (done->first == close_job) {
      out.finish = std::move(e.written);
    } else if (!e.written) {
      if (out.data) out.data = std::move(e.written);
    } else {
      acked += e.length;
      tracker.progress_add_bytes(file_id, e.length, acked, run.emit);
    }
  }
  co_return out;
}

// `prefetched`: the source as the step's first look opened it.
asio::awaitable<Result<bool>> write_small_file(UploadRun& run, const UploadItem& item, SftpHandle handle, bool created,
                                               std::uint64_t file_id, std::optional<Result<OpenedLocal>> prefetched) {
  // A Result needs some value to start with; both branches below replace this one, so it is not
  // reported.
  Result<OpenedLocal> local = std::unexpected(Error(Cancelled{}));
  if (prefetched)
    local = std::move(*prefetched);
  else
    local = co_await open_local(item.source);
  Result<void> written = local ? Result<void>{} : Result<void>(std::unexpected(local.error()));
  std::optional<std::uint32_t> modified, permissions;
  // The source's mode is set on a file that this batch made; one that was there before keeps the
  // mode it has.
  if (created && run.plan->permissions) permissions = item.metadata.permissions;
  bool closed = false;
  if (written) {
    // Size and time come from the file as it was opened, not as it was planned, so a source
    // changed in between is sent whole and with its own time.
    const auto meta = local_metadata(local->st);
    modified = meta.modified;
    if (whole_file(local->head, meta.size)) {
      written = check_stopped(run.control);
      if (written) {
        auto whole =
            co_await write_and_close(run, handle, std::move(local->head), item.target, permissions, modified, file_id);
        // Holds whichever way it went, because the CLOSE was sent along with the WRITEs. Closing
        // again below would use a handle the server has already given up.
        closed = true;
        if (whole.data) {
          // The data is complete at this point, so a failed close or attribute request is reported
          // without removing the target.
          KORVANE_CO_TRY_VOID(std::move(whole.finish));
          co_return true;
        }
        written = std::move(whole.data);
      }
    } else {
      written = co_await upload_chunks(run, handle, local->fd, 0, meta.size, file_id, std::move(local->head));
    }
  }
  if (!written) {
    if (!closed) co_await close_quietly(run.client, handle);
    // Only a file that this batch made goes; an old file is never the victim.
    if (created && !is_connection_lost(written.error())) (void)co_await sftp_remove(*run.client, item.target);
    co_return std::unexpected(written.error());
  }
  KORVANE_CO_TRY_VOID(co_await close_with(run.client, handle,
                                          sftp_set_permissions_owned(run.client, item.target, permissions, modified)));
  co_return true;
}

// ---- one item ----

asio::awaitable<Result<bool>> upload_file(UploadRun& run, const UploadItem& item, std::uint64_t file_id,
                                          std::shared_ptr<SmallLookahead> ahead = nullptr);

// Files count as the same when size and modification time agree; contents are not read, and a time
// missing on either side means different. Links are compared by their text. Folders give false
// here, as folder_step decides about them.
asio::awaitable<Result<bool>> same_as_remote(UploadRun& run, const UploadItem& item, MaybeMeta remote) {
  if (!remote) co_return false;
  if (item.metadata.kind == FileKind::Symlink) {
    if (remote->kind != FileKind::Symlink) co_return false;
    KORVANE_CO_TRY(local, co_await link_target_of(item.source));
    if (!base::is_valid_utf8(local)) co_return false;
    KORVANE_CO_TRY(theirs, co_await controlled_read_link(run.control, run.client, item.target));
    co_return local == theirs;
  }
  co_return item.metadata.kind == FileKind::File &&
      remote->kind == FileKind::File&& item.metadata.size == remote->size&& item.metadata.modified &&
      remote->modified&&* item.metadata.modified == *remote->modified;
}

asio::awaitable<Result<bool>> restart_item(UploadRun& run, const UploadItem& item, std::uint64_t file_id,
                                           const ResumeRecord& record) {
  auto& p = *run.plan;
  // The discard takes the record out of the journal, so upload_file below finds none and treats
  // the item as new. If the discard fails, nothing is started over.
  KORVANE_CO_TRY_VOID(co_await discard_upload(run.client, p.journal, p.endpoint, p.host_key, record));
  co_return co_await upload_file(run, item, file_id);
}

// Fills the temporary and publishes it. `temporary` is set when new_replace has just looked at the
// server, and empty for a record found in the journal, whose source must be compared first.
asio::awaitable<Result<bool>> write_and_publish(UploadRun& run, const UploadItem& item, std::uint64_t file_id,
                                                ResumeRecord record, std::optional<MaybeMeta> temporary) {
  // Marks the target as begun in this run, so that a retry resumes from its record without asking
  // whether to.
  run.plan->started_targets.insert(item.target);
  // In a later phase the data is all there and a rename may have happened, so writing again could
  // damage what recover_upload can still finish.
  if (record.phase != ResumePhase::Writing) co_return co_await recover_upload(run, record);
  if (item.metadata.kind == FileKind::Symlink) {
    if (!record.link_target) co_return std::unexpected(upload_error(UploadError::Kind::RecordWithoutLink));
    KORVANE_CO_TRY(seen, co_await controlled_lstat(run.control, run.client, record.temporary));
    // A link is made in one request, so there is no partial one: either it is absent and is made,
    // or it must already have the right text.
    if (!seen) {
      KORVANE_CO_TRY_VOID(co_await controlled_symlink(run.control, run.client, *record.link_target, record.temporary));
    } else {
      bool same = false;
      if (seen->kind == FileKind::Symlink) {
        KORVANE_CO_TRY(link, co_await controlled_read_link(run.control, run.client, record.temporary));
        same = link == *record.link_target;
      }
      if (!same) co_return std::unexpected(upload_error(UploadError::Kind::TemporaryLinkChanged));
    }
  } else {
    if (!temporary) {
      // A record from the journal: the temporary only fits the file it was made of.
      KORVANE_CO_TRY(now, co_await source_metadata(run.control, item.source));
      // If the source was edited since the record was made, the partial holds the beginning of the
      // old version, and appending to it would mix the two. The user chooses between starting over
      // and leaving the item.
      if (record.source_metadata && *record.source_metadata != now) {
        KORVANE_CO_TRY(answer, co_await ask(run, item.target, upload_error(UploadError::Kind::SourceChanged),
                                            question::kInvalidResume));
        if (answer.second == choice::kRestart) co_return co_await restart_item(run, item, file_id, record);
        co_return false;
      }
      record.source_metadata = now;
      KORVANE_CO_TRY_VOID(co_await save_record(run.plan->journal, record));
    }
    auto written = co_await write_resumable_temporary(run, item, record, temporary, file_id);
    if (!written) {
      // An UploadError, such as a partial that is too large, can be cured by starting over and is
      // asked about. Other failures, such as a read error or a stop, go up unchanged and leave the
      // record for a later resume.
      if (!written.error().get<UploadError>()) co_return std::unexpected(written.error());
      KORVANE_CO_TRY(answer, co_await ask(run, item.target, written.error(), question::kInvalidResume));
      if (answer.second == choice::kRestart) co_return co_await restart_item(run, item, file_id, record);
      co_return false;
    }
  }
  // Looked at again after the data has gone, because a long upload gives others time to change the
  // target after the user agreed to overwrite it.
  KORVANE_CO_TRY(target, co_await controlled_lstat(run.control, run.client, item.target));
  KORVANE_CO_TRY(go_on, co_await confirm_target_unchanged(run, target, record));
  if (!go_on) co_return false;
  co_return co_await publish_upload(run, record, false);
}

asio::awaitable<Result<bool>> new_replace(UploadRun& run, const UploadItem& item, std::uint64_t file_id,
                                          bool confirmed) {
  auto& p = *run.plan;
  // A folder made by this batch is taken to be empty, which saves the lookups of the target and of
  // a leftover temporary. Should something be there after all, confirm_target_unchanged sees it
  // before the publish.
  const bool parent_created = p.created_folders.contains(remote_parent(item.target));
  MaybeMeta target;
  if (!parent_created) {
    KORVANE_CO_TRY(seen, co_await controlled_lstat(run.control, run.client, item.target));
    target = seen;
  }
  if (p.skip_unchanged) {
    KORVANE_CO_TRY(same, co_await same_as_remote(run, item, target));
    if (same) co_return false;
  }
  // `confirmed` means that direct_write has already put the overwrite question for this target.
  if (!confirmed) {
    KORVANE_CO_TRY(overwrite, co_await ask_overwrite(run, item.target, target, false));
    if (!overwrite) co_return false;
  }
  KORVANE_CO_TRY(record, upload_temp_paths(p.endpoint, p.host_key, item.source, item.target, target));
  MaybeMeta temporary;
  if (item.metadata.kind == FileKind::Symlink) {
    KORVANE_CO_TRY(link, co_await link_target_of(item.source));
    if (!base::is_valid_utf8(link)) co_return std::unexpected(upload_error(UploadError::Kind::LinkTargetNotUtf8));
    record.link_target = link;
  } else {
    KORVANE_CO_TRY(now, co_await source_metadata(run.control, item.source));
    record.source_metadata = now;
    if (!parent_created) {
      // A temporary without a record can remain when the journal was lost or another program left
      // it. Its name is fixed, target plus ".filepart", so it can be found, and the user decides
      // whether it is used.
      KORVANE_CO_TRY(left, co_await controlled_lstat(run.control, run.client, record.temporary));
      if (left) {
        KORVANE_CO_TRY(answer, co_await ask(run, item.target, upload_error(UploadError::Kind::ResumeFound),
                                            question::kResumeFound));
        if (answer.second == choice::kSkip) co_return false;
        if (answer.second == choice::kRestart) {
          KORVANE_CO_TRY_VOID(co_await controlled_remove(run.control, run.client, record.temporary));
          // Forgetting it makes the write below start from 0 and create the file anew.
          left.reset();
        }
      }
      temporary = left;
    }
  }
  // Saved before the temporary is made, so that an interrupted upload does not leave one the
  // journal knows nothing about.
  KORVANE_CO_TRY_VOID(co_await save_record(p.journal, record));
  std::optional<MaybeMeta> known;
  // Sets the outer level even when `temporary` is empty, which tells write_and_publish that the
  // server has been looked at and the source metadata is current. A link leaves it unset, as its
  // branch does its own lookup.
  if (item.metadata.kind != FileKind::Symlink) known = temporary;
  co_return co_await write_and_publish(run, item, file_id, std::move(record), known);
}

asio::awaitable<Result<bool>> found_record(UploadRun& run, const UploadItem& item, std::uint64_t file_id,
                                           ResumeRecord record) {
  auto& p = *run.plan;
  KORVANE_CO_TRY_VOID(check_upload_record(record, p.endpoint, p.host_key, item.source, item.target));
  // A record that this run wrote itself is a retry and resumes at once; one from an earlier run
  // needs the user's word first.
  if (!p.started_targets.contains(item.target)) {
    // The record is saved before its temporary is made, so one may name a .filepart that
    // never came to be (a folder we may not write): there is nothing to resume.
    if (record.phase == ResumePhase::Writing) {
      KORVANE_CO_TRY(left, co_await controlled_lstat(run.control, run.client, record.temporary));
      if (!left) {
        KORVANE_CO_TRY_VOID(co_await remove_record(p.journal, record));
        co_return co_await upload_file(run, item, file_id);
      }
    }
    KORVANE_CO_TRY(
        answer, co_await ask(run, item.target, upload_error(UploadError::Kind::ResumeFound), question::kResumeFound));
    if (answer.second == choice::kSkip) co_return false;
    if (answer.second == choice::kRestart) co_return co_await restart_item(run, item, file_id, record);
  }
  // The empty value says that nothing was checked yet, so write_and_publish compares the source
  // with the record before it trusts the partial.
  co_return co_await write_and_publish(run, item, file_id, std::move(record), std::nullopt);
}

// A new small file goes straight into its target; one that exists is never
// truncated in place: the safe replace takes it.
asio::awaitable<Result<bool>> direct_write(UploadRun& run, const UploadItem& item, std::uint64_t file_id,
                                           std::optional<Result<OpenedLocal>> local) {
  auto& p = *run.plan;
  // A retry of a file that this batch wrote directly. Truncating is fine here, since what it holds
  // is our own failed attempt and not the user's data.
  if (auto it = p.direct_writes.find(item.target); it != p.direct_writes.end()) {
    const bool created = it->second;  // this batch's own earlier attempt
    KORVANE_CO_TRY(handle, co_await controlled_create_truncate(run.control, run.client, item.target));
    co_return co_await write_small_file(run, item, handle, created, file_id, std::move(local));
  }
  MaybeMeta existing;
  if (p.skip_unchanged) {
    KORVANE_CO_TRY(seen, co_await controlled_lstat(run.control, run.client, item.target));
    KORVANE_CO_TRY(same, co_await same_as_remote(run, item, seen));
    if (same) co_return false;
    existing = seen;
  }
  // Without skip_unchanged no lookup comes first: the exclusive create is simply tried, and a new
  // file costs one round trip less. Only its failure leads to a look at what is there.
  if (!existing) {
    auto opened = co_await controlled_open_write(run.control, run.client, item.target, true);
    if (opened) {
      // Noted before the data is written, so that a retry after a failed write comes in by the
      // branch above and is not stopped by its own leftover.
      p.direct_writes[item.target] = true;
      co_return co_await write_small_file(run, item, *opened, true, file_id, std::move(local));
    }
    if (ends_the_run(opened.error())) co_return std::unexpected(opened.error());
    KORVANE_CO_TRY(seen, co_await controlled_lstat(run.control, run.client, item.target));
    // With nothing at the target, the create failed for another reason, such as a missing right,
    // and that error is the one to show.
    if (!seen) co_return std::unexpected(opened.error());
    existing = seen;
  }
  // Here new_replace puts the overwrite question itself; in the case below it has been answered,
  // and `true` keeps it from being put twice.
  if (existing->kind == FileKind::Symlink || existing->kind == FileKind::Other)
    co_return co_await new_replace(run, item, file_id, false);
  KORVANE_CO_TRY(overwrite, co_await ask_overwrite(run, item.target, existing, false));
  if (!overwrite) co_return false;
  co_return co_await new_replace(run, item, file_id, true);
}

asio::awaitable<Result<bool>> folder_step(UploadRun& run, const UploadItem& item, std::optional<ResumeRecord> record) {
  auto& p = *run.plan;
  // A record belongs to a file or link that was once uploaded from this path. Its temporary and
  // backup are settled before a folder takes the target's name.
  if (record) {
    KORVANE_CO_TRY_VOID(check_upload_record(*record, p.endpoint, p.host_key, item.source, item.target));
    KORVANE_CO_TRY(answer, co_await ask(run, item.target, upload_error(UploadError::Kind::SourceNowFolder),
                                        question::kInvalidResume));
    if (answer.second != choice::kRestart) co_return false;
    KORVANE_CO_TRY_VOID(co_await discard_upload(run.client, p.journal, p.endpoint, p.host_key, *record));
  }
  if (!p.created_folders.contains(remote_parent(item.target))) {
    KORVANE_CO_TRY(seen, co_await controlled_lstat(run.control, run.client, item.target));
    if (seen) {
      // An existing folder counts as done, or as skipped when unchanged items are skipped. It is
      // not added to created_folders, so its children still look for existing targets.
      if (seen->kind == FileKind::Directory) co_return !p.skip_unchanged;
      co_return std::unexpected(upload_error(UploadError::Kind::TargetNotFolder));
    }
  }
  auto made = co_await controlled_mkdir(run.control, run.client, item.target);
  if (made) {
    p.created_folders.insert(item.target);
    co_return true;
  }
  // A failed mkdir may just mean that the folder appeared meanwhile, so the server is asked,
  // unless the run is ending. If there is no folder, the mkdir's own error is returned.
  if (ends_the_run(made.error())) co_return std::unexpected(made.error());
  KORVANE_CO_TRY(seen, co_await controlled_lstat(run.control, run.client, item.target));
  if (seen && seen->kind == FileKind::Directory) {
    p.created_folders.insert(item.target);
    co_return true;
  }
  co_return std::unexpected(made.error());
}

// `ahead`: the item's first look, when it was started early.
asio::awaitable<Result<bool>> upload_file(UploadRun& run, const UploadItem& item, std::uint64_t file_id,
                                          std::shared_ptr<SmallLookahead> ahead) {
  auto& p = *run.plan;
  if (item.metadata.kind == FileKind::File && item.metadata.size < kResumableSize) {
    // Record and source are fetched in one trip to the pool. Without an early look the same lookup
    // starts now, so both ways continue alike.
    auto slot = ahead ? ahead->slot : start_small_lookup(p.journal, p.endpoint, item.source, item.target);
    auto looked = co_await await_local(std::move(slot));
    KORVANE_CO_TRY(record, std::move(looked.record));
    if (!record) co_return co_await direct_write(run, item, file_id, std::move(looked.local));
    co_return co_await found_record(run, item, file_id, std::move(*record));
  }
  KORVANE_CO_TRY(record, co_await load_record(p.journal, p.endpoint, item.source, item.target));
  switch (item.metadata.kind) {
    case FileKind::Other: co_return std::unexpected(upload_error(UploadError::Kind::SpecialFile));
    case FileKind::Directory: co_return co_await folder_step(run, item, std::move(record));
    case FileKind::File:
    case FileKind::Symlink: break;
  }
  if (record) co_return co_await found_record(run, item, file_id, std::move(*record));
  co_return co_await new_replace(run, item, file_id, false);
}

bool below_failed_folder(const UploadPlan& plan, const std::string& target) {
  return std::any_of(plan.failed_folders.begin(), plan.failed_folders.end(), [&](const std::string& f) {
    // The slash keeps names with the same beginning apart: a failed /a/b covers /a/b/c but not
    // /a/bc.
    const std::string prefix = f.ends_with('/') ? f : f + "/";
    return target.starts_with(prefix);
  });
}

// Planning failed for this item and the user asked again: its new items run next.
asio::awaitable<StepResult> replan_item(std::shared_ptr<UploadRun> run, UploadItem item, std::uint64_t file_id,
                                        std::uint64_t size) {
  auto& p = *run->plan;
  std::vector<fs::path> sources{item.source};
  KORVANE_CO_TRY(batch, new_upload_batch(std::move(sources), remote_parent(item.target)));
  // Keeps the remote name of the item, which may have been chosen by the batch; plan_upload would
  // otherwise take it from the source's file name.
  batch.target_name = remote_file_name(item.target);
  KORVANE_CO_TRY(fresh, co_await plan_upload(p.journal, batch, p.endpoint, p.host_key, run->control));
  co_return take_replanned_items(p, std::move(fresh), file_id, size);
}

asio::awaitable<StepResult> run_upload_item(std::shared_ptr<UploadRun> run, std::size_t index) {
  auto& p = *run->plan;
  // A copy, so the item stays valid over the suspensions below even if the plan's list grows
  // meanwhile.
  const UploadItem item = p.items[index];
  const std::uint64_t size = item.metadata.kind == FileKind::File ? item.metadata.size : 0;
  const auto file_id = p.tracker.progress_add_file(item.source.string(), item.target, size, run->emit);
  // Held as a local until this coroutine ends, through questions and retries too, so no other
  // transfer can take the target while the user is thinking.
  auto claim = claim_transfer_target(upload_target_key(p.endpoint, item.target));
  if (!claim) co_return std::unexpected(upload_error(UploadError::Kind::TargetBusy));
  auto ahead = take_lookahead(p, index);  // only the first attempt's: a retry looks again
  look_ahead(p);
  for (;;) {
    std::optional<Error> failure;
    // Checked again on each retry. Items below a folder that could not be made fail here without a
    // request to the server.
    if (below_failed_folder(p, item.target)) {
      failure = upload_error(UploadError::Kind::ParentMissing);
    } else if (item.planning_error) {
      failure = *item.planning_error;
    } else {
      auto done = co_await upload_file(*run, item, file_id, std::exchange(ahead, nullptr));
      if (done) {
        ItemResult result{item.target, std::nullopt, *done ? ItemOutcome::Done : ItemOutcome::Skipped};
        if (item.metadata.kind == FileKind::Directory) p.tracker.progress_note_folder(result.outcome);
        p.tracker.progress_finish_file(file_id, std::move(result), size, run->emit);
        // An empty list means this step adds no new items to the batch.
        co_return std::vector<std::size_t>{};
      }
      // These errors concern the whole run, so they leave the step without a question about this
      // one item.
      if (ends_the_run(done.error())) co_return std::unexpected(done.error());
      failure = done.error();
    }
    Error reason(UploadError{UploadError::Kind::Failed}, *failure);
    KORVANE_CO_TRY(answer, co_await ask(*run, item.target, reason, question::kFailed));
    if (answer.second == choice::kRetry) {
      // An item that failed in planning has no usable metadata or children, so trying it again
      // means planning it again.
      if (!item.planning_error) continue;
      co_return co_await replan_item(run, item, file_id, size);
    }
    ItemResult result{item.target, *failure, ItemOutcome::Failed};
    p.tracker.progress_finish_file(file_id, std::move(result), size, run->emit);
    // Lets below_failed_folder stop what was planned beneath this folder.
    if (item.metadata.kind == FileKind::Directory) p.failed_folders.push_back(item.target);
    co_return std::vector<std::size_t>{};
  }
}

// ---- planning ----

struct Work {
  fs::path local;
  std::string remote;
  // Filled in when the folder listing supplied it; a root has none and is looked up when its turn
  // comes.
  std::optional<Result<struct stat>> stat;
};

asio::awaitable<Result<struct stat>> lstat_existing(fs::path path) {
  std::function<Result<struct stat>()> job = [path]() -> Result<struct stat> {
    struct stat st {};
    // lstat and not stat, so a link is planned as a link and a dangling one is no error.
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(io_error(errno, path.string()));
    return st;
  };
  co_return co_await run_local(std::move(job));
}

asio::awaitable<std::optional<fs::path>> canonical_parent(fs::path parent) {
  std::function<std::optional<fs::path>()> job = [parent]() -> std::optional<fs::path> {
    auto c = canonical_local_path(parent);
    if (!c) return std::nullopt;
    return *c;
  };
  co_return co_await run_local(std::move(job));
}

asio::awaitable<Result<std::vector<LocalEntry>>> list_folder(fs::path folder) {
  std::function<Result<std::vector<LocalEntry>>()> job = [folder] { return list_local_entries(folder); };
  co_return co_await run_local(std::move(job));
}

// The children of a listed folder, sorted by name, or why the folder can't be planned.
Result<std::vector<Work>> children_of(const Work& folder, std::vector<LocalEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const LocalEntry& a, const LocalEntry& b) { return a.name < b.name; });
  std::vector<Work> out;
  out.reserve(entries.size());
  for (auto& e : entries) {
    if (!base::is_valid_utf8(e.name)) {
      SftpError err;
      err.kind = SftpError::Kind::FileNameNotUtf8;
      // One name that is not UTF-8 makes the whole folder a failed item, so that the user is asked
      // about it and no file is left out silently.
      return std::unexpected(Error(err));
    }
    KORVANE_TRY(remote, join_remote_path(folder.remote, e.name));
    out.push_back(Work{folder.local / e.name, std::move(remote), std::move(e.stat)});
  }
  return out;
}

}  // namespace

// Errors after which asking about the item or sending a further request makes no sense: a stop,
// closed events or a lost connection.
bool ends_the_run(const Error& error) {
  return error.find<Cancelled>() != nullptr || error.find<EventsClosed>() != nullptr || is_connection_lost(error);
}

Result<ResumeRecord> upload_temp_paths(std::string endpoint, std::string host_key, fs::path source, std::string target,
                                       std::optional<FileMetadata> original) {
  ResumeRecord r;
  // For /srv/a.bin the temporary is /srv/a.bin.filepart, a fixed name that a later run can find
  // again. The backup gets a random name in the same folder, so that it does not hit an existing
  // file.
  r.temporary = target + ".filepart";
  if (r.temporary.find('\0') != std::string::npos) {
    SftpError e;
    e.kind = SftpError::Kind::RemotePathInvalid;
    return std::unexpected(Error(e));
  }
  KORVANE_TRY(backup, join_remote_path(remote_parent(target), ".korvane-" + random_uuid() + ".backup"));
  r.version = 2;
  r.endpoint = std::move(endpoint);
  r.host_key = std::move(host_key);
  r.source = std::move(source);
  r.target = std::move(target);
  r.backup = std::move(backup);
  r.original = std::move(original);
  r.phase = ResumePhase::Writing;
  return r;
}

asio::awaitable<Result<void>> discard_upload(SharedClient client, fs::path journal, std::string endpoint,
                                             std::string host_key, ResumeRecord record) {
  KORVANE_CO_TRY_VOID(check_upload_record(record, endpoint, host_key, record.source, record.target));
  KORVANE_CO_TRY(backup, co_await sftp_lstat(*client, record.backup));
  // A backup means the original was moved away and the new file not confirmed, so it goes back
  // first. If the target exists too, it is unclear which one counts, and nothing is touched.
  if (backup) {
    KORVANE_CO_TRY(target, co_await sftp_lstat(*client, record.target));
    if (target) co_return std::unexpected(upload_error(UploadError::Kind::BackupAndTarget));
    KORVANE_CO_TRY_VOID(co_await sftp_rename(*client, record.backup, record.target));
  }
  auto removed = co_await sftp_remove(*client, record.temporary);
  if (!missing_is_fine(removed)) co_return removed;
  // Last again, so that a failure above leaves the record, and the discard can be repeated.
  co_return co_await remove_record(journal, record);
}

asio::awaitable<Result<UploadPlan>> plan_upload(fs::path journal, TransferBatch batch, std::string endpoint,
                                                std::string host_key, TransferControl control) {
  std::vector<fs::path> roots;
  for (const auto& source : batch.local_sources) {
    if (source.empty()) co_return std::unexpected(Error(IoError{EINVAL, "cannot make an empty path absolute"}));
    std::error_code ec;
    fs::path absolute = fs::absolute(source, ec);
    if (ec) co_return std::unexpected(io_error(ec.value(), source.string()));
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename() && absolute.relative_path().has_filename()) absolute = absolute.parent_path();
    if (absolute.has_filename() && absolute.has_parent_path()) {
      const fs::path name = absolute.filename();
      // Links are resolved in the parent and not in the last name, so a source that is itself a
      // link is uploaded as a link. If resolving fails, the plain absolute path is kept.
      auto parent = co_await canonical_parent(absolute.parent_path());
      if (parent) absolute = *parent / name;
    }
    roots.push_back(std::move(absolute));
  }
  // Sorting puts a folder before what lies inside it, so comparing with the roots already kept is
  // enough: /a, /a/b and /c leave /a and /c, and /a/b is not uploaded twice.
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  std::vector<fs::path> kept;
  for (auto& r : roots)
    if (std::none_of(kept.begin(), kept.end(), [&](const fs::path& k) { return lies_inside(r, k); }))
      kept.push_back(std::move(r));

  std::vector<Work> stack;
  // Pushed in reverse, because the stack gives back the last one first; the items then come out in
  // sorted order.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    std::string name;
    if (batch.target_name) {
      name = *batch.target_name;
    } else {
      name = it->filename().string();
      if (name.empty() || !base::is_valid_utf8(name))
        co_return std::unexpected(upload_error(UploadError::Kind::SourceNameNotUtf8));
    }
    KORVANE_CO_TRY(remote, join_remote_path(batch.remote_target, name));
    stack.push_back(Work{*it, std::move(remote), std::nullopt});
  }

  UploadPlan plan;
  std::uint64_t total = 0;
  while (!stack.empty()) {
    Work w = std::move(stack.back());
    stack.pop_back();
    KORVANE_CO_TRY_VOID(check_stopped(control));
    std::optional<Result<struct stat>> looked = std::move(w.stat);
    if (!looked) looked = co_await lstat_existing(w.local);
    Result<struct stat>& st = *looked;
    if (!st) {
      // A failure becomes an item with its error instead of ending the plan, so the rest is
      // uploaded and the user is asked when its turn comes.
      plan.items.push_back(UploadItem{w.local, w.remote, FileMetadata{}, st.error()});
      continue;
    }
    FileMetadata meta = local_metadata(*st);
    // The sum stops at the highest value instead of wrapping to a small total.
    if (meta.kind == FileKind::File) total = saturating_add(total, meta.size);
    if (meta.kind != FileKind::Directory) {
      plan.items.push_back(UploadItem{w.local, w.remote, meta, std::nullopt});
      continue;
    }
    auto listed = co_await list_folder(w.local);
    Result<std::vector<Work>> children =
        listed ? children_of(w, std::move(*listed)) : Result<std::vector<Work>>(std::unexpected(listed.error()));
    if (!children) {
      plan.items.push_back(UploadItem{w.local, w.remote, meta, children.error()});
      continue;
    }
    // The folder's own item is added before a child is taken from the stack, so parents come first
    // in the list: a folder d with files a and b gives d, a, b.
    for (auto it = children->rbegin(); it != children->rend(); ++it) stack.push_back(std::move(*it));
    plan.items.push_back(UploadItem{w.local, w.remote, meta, std::nullopt});
  }

  for (std::size_t i = 0; i < plan.items.size(); ++i) plan.pending.push_back(i);
  // Counts all items, folders and links included; total_folders is a part of it.
  plan.tracker.fields().total_files = plan.items.size();
  plan.tracker.fields().total_folders = static_cast<std::uint64_t>(std::ranges::count_if(
      plan.items, [](const UploadItem& item) { return item.metadata.kind == FileKind::Directory; }));
  plan.tracker.fields().total_bytes = total;
  plan.endpoint = std::move(endpoint);
  plan.host_key = std::move(host_key);
  plan.journal = std::move(journal);
  // Modes 0 and 1 send permissions and skip unchanged items, mode 2 does neither, and any other
  // value sends permissions without skipping.
  plan.permissions = batch.upload_mode != 2;
  plan.skip_unchanged = batch.upload_mode == 0 || batch.upload_mode == 1;
  co_return plan;
}

asio::awaitable<Result<void>> upload_files_parallel(std::shared_ptr<UploadRun> run) {
  auto plan = run->plan;
  auto step = [run](std::size_t i) { return run_upload_item(run, i); };
  auto blocks = [plan](std::size_t candidate, std::size_t running) {
    const auto& r = plan->items[running];
    // Holds an item back while the folder directly above it is being made, since its step reads
    // from the plan whether that folder was created or failed.
    return r.metadata.kind == FileKind::Directory && r.target == remote_parent(plan->items[candidate].target);
  };
  auto done = co_await run_batch_files(plan, step, blocks, run->emit);
  plan->lookahead.clear();  // a later run reads the files afresh
  co_return done;
}

}  // namespace korvane::ssh::sftp

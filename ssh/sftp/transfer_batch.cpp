/*
 * Plans, runs and discards batches of uploads or downloads over an SFTP connection.
 * run_transfer_batch turns an Upload or Download request into a plan and stores it in the caller's
 * KeptBatch slot; other requests work on the plan already there, after its host key is compared
 * with the client's. run_kept_batch then moves the files of the plan in the slot. A sync first
 * resolves both folders, may delete extra remote items, and then becomes an ordinary upload. The
 * limit on parallel transfers is process-wide, and running batches can subscribe to its changes.
 */
#include "ssh/sftp/transfer_batch.h"

#include <sys/stat.h>

#include <unordered_map>

#include "base/unicode.h"
#include "base/try.h"
#include "ssh/sftp/blocking.h"
#include "ssh/sftp/download.h"
#include "ssh/sftp/engine.h"
#include "ssh/sftp/local_files.h"
#include "ssh/sftp/operations.h"
#include "ssh/sftp/remote_path.h"
#include "ssh/sftp/upload.h"

namespace korvane::ssh::sftp {
namespace fs = std::filesystem;
namespace {

Error sftp_error(SftpError::Kind kind) {
  SftpError e;
  e.kind = kind;
  return e;
}
Error remote_folder_missing(std::string path) {
  SftpError e;
  e.kind = SftpError::Kind::RemoteFolderMissing;
  e.remote_path = std::move(path);
  return e;
}
Error local_folder_missing(fs::path path) {
  SftpError e;
  e.kind = SftpError::Kind::LocalFolderMissing;
  e.local_path = std::move(path);
  return e;
}

// A file that is already gone counts as removed, so a discard can be repeated. Any other error, a
// lost connection included, remains a failure.
bool removed_or_missing(const Result<void>& r) {
  if (r) return true;
  const auto* st = r.error().get<SftpStatusError>();
  return st && st->code == fx::kNoSuchFile;
}

// Whether a local path names a folder, links followed.
asio::awaitable<bool> is_local_folder(fs::path path) {
  // stat can block, so it goes through run_local, and the job holds its own copy of the path. A
  // failed stat gives false, which makes a missing path and an inaccessible one look alike to the
  // callers.
  std::function<bool()> job = [path] {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  co_return co_await run_local(std::move(job));
}

// Takes client and path by value so that its own frame keeps both alive for as long as the removal
// runs.
asio::awaitable<Result<void>> remove_tree_owned(SharedClient client, std::string path) {
  co_return co_await remove_remote_tree(*client, path);
}

// ---- sync ----

struct SyncFolders {
  fs::path local;
  std::string remote;
};

// Finds the real paths of both sides and creates the remote folder if only its last level is
// missing. With /srv present, /srv/site is created; without /srv the result is RemoteFolderMissing
// for /srv. local_sources must not be empty, which plan_new_upload checks before the call.
asio::awaitable<Result<SyncFolders>> resolve_sync_folders(const TransferBatch& batch, SharedClient client,
                                                          const TransferControl& control) {
  const fs::path given = batch.local_sources.front();
  std::function<Result<fs::path>()> job = [given] { return canonical_local_path(given); };
  auto canonical = co_await run_local(std::move(job));
  bool folder_ok = false;
  if (canonical) folder_ok = co_await is_local_folder(*canonical);
  // Settled before any remote call, so a bad local path cannot leave a newly made folder on the
  // server.
  if (!folder_ok) co_return std::unexpected(local_folder_missing(given));
  const std::string& folder = batch.remote_target;
  KORVANE_CO_TRY(found, co_await controlled_stat(control, client, folder));
  std::string resolved;
  if (found) {
    if (found->kind != FileKind::Directory) {
      SftpError e;
      e.kind = SftpError::Kind::NotAFolder;
      e.remote_path = folder;
      co_return std::unexpected(Error(e));
    }
    KORVANE_CO_TRY(real, co_await controlled_realpath(control, client, folder));
    resolved = std::move(real);
  } else {
    const std::string parent = remote_parent(folder);
    auto real_parent = co_await controlled_realpath(control, client, parent);
    if (!real_parent) co_return std::unexpected(remote_folder_missing(parent));
    KORVANE_CO_TRY(parent_meta, co_await controlled_stat(control, client, *real_parent));
    if (!parent_meta || parent_meta->kind != FileKind::Directory)
      co_return std::unexpected(remote_folder_missing(parent));
    KORVANE_CO_TRY(joined, join_remote_path(*real_parent, remote_file_name(folder)));
    if (joined != "/") KORVANE_CO_TRY_VOID(co_await controlled_mkdir(control, client, joined));
    resolved = std::move(joined);
  }
  // Compared after resolving, so a link or a relative path that leads to the root is refused as
  // well as a plain "/".
  if (resolved == "/") co_return std::unexpected(sftp_error(SftpError::Kind::SyncToRoot));
  co_return SyncFolders{std::move(*canonical), std::move(resolved)};
}

// Marks a local entry that exists but whose stat failed. Its kind is unknown, so
// delete_extra_remote_items leaves the remote item of that name alone.
constexpr std::uint8_t kUnreadable = 255;

// name -> kind of the local folder's entries; nullopt when it can't be read.
asio::awaitable<std::optional<std::unordered_map<std::string, std::uint8_t>>> local_names(fs::path folder) {
  std::function<Result<std::vector<LocalEntry>>()> job = [folder] { return list_local_entries(folder); };
  auto listed = co_await run_local(std::move(job));
  // Kept apart from an empty map: a folder that can't be read must not look empty, or everything
  // in its remote counterpart would count as extra.
  if (!listed) co_return std::nullopt;
  std::unordered_map<std::string, std::uint8_t> names;
  for (auto& e : *listed) {
    if (!base::is_valid_utf8(e.name)) continue;
    names[e.name] = e.stat ? static_cast<std::uint8_t>(local_metadata(*e.stat).kind) : kUnreadable;
  }
  co_return names;
}

// Names such as "a.txt.filepart" or ".korvane-1.backup". Without this exception a sync would
// delete them as extras, since they have no local counterpart.
bool own_leftover(const std::string& name) {
  return name.ends_with(".filepart") || (name.starts_with(".korvane-") && name.ends_with(".backup"));
}

// deleted counts removed entries of a listing, so a folder removed with all its contents adds one.
struct Deletions {
  std::uint64_t deleted = 0;
  ResultsList failures;
};

// Deletes the remote items without a local counterpart; asks about each failure.
asio::awaitable<Result<Deletions>> delete_extra_remote_items(SyncFolders folders, SharedClient client,
                                                             const TransferControl& control) {
  Deletions out;
  // An empty local folder is more likely an unmounted disk than a wish to wipe the server.
  {
    auto top = co_await local_names(folders.local);
    // A folder that can't be read passes this check, but the loop below skips it, so nothing is
    // deleted for it either.
    if (top && top->empty()) co_return std::unexpected(sftp_error(SftpError::Kind::SyncLocalEmpty));
  }
  std::vector<SyncFolders> stack{folders};
  while (!stack.empty()) {
    SyncFolders pair = std::move(stack.back());
    stack.pop_back();
    KORVANE_CO_TRY_VOID(check_stopped(control));
    auto names = co_await local_names(pair.local);
    // Without the local names nothing here can be called extra, so the remote folder and all below
    // it stay.
    if (!names) continue;
    std::optional<std::vector<RemoteEntry>> remote;
    while (!remote) {
      auto listed = co_await controlled_read_dir(control, client, pair.remote);
      if (listed) {
        remote = std::move(*listed);
        break;
      }
      // Errors that end the run are returned at once and not put to the user, as a retry would
      // meet the same end.
      if (ends_the_run(listed.error())) co_return std::unexpected(listed.error());
      KORVANE_CO_TRY(retry, co_await record_delete_failure(control, pair.remote, listed.error(), out.failures));
      if (!retry) break;
    }
    // Still unset when the listing failed and no retry was wanted; only this folder is left out.
    if (!remote) continue;
    for (const auto& entry : *remote) {
      KORVANE_CO_TRY(path, join_remote_path(pair.remote, entry.name));
      auto local = names->find(entry.name);
      bool remove = false;
      if (local == names->end()) {
        remove = !own_leftover(entry.name);
      } else if (local->second == kUnreadable) {
        remove = false;
      } else if (entry.kind == FileKind::Other || local->second != static_cast<std::uint8_t>(entry.kind)) {
        // The name exists on both sides but the kinds differ, for example a local folder where the
        // server has a file. A remote item of kind Other goes even if the local kind is Other too.
        remove = true;
      } else if (entry.kind == FileKind::Directory) {
        stack.push_back(SyncFolders{pair.local / entry.name, path});
      }
      // Runs until the tree is gone or the answer to a failure is not to retry.
      while (remove) {
        auto gone = co_await run_controlled(control, remove_tree_owned(client, path));
        if (gone) {
          ++out.deleted;
          break;
        }
        if (ends_the_run(gone.error())) co_return std::unexpected(gone.error());
        KORVANE_CO_TRY(retry, co_await record_delete_failure(control, path, gone.error(), out.failures));
        remove = retry;
      }
    }
  }
  co_return out;
}

// ---- planning ----

asio::awaitable<Result<void>> keep_upload_plan(KeptBatch& kept, const BatchContext& context, TransferBatch batch,
                                               SharedClient client, const TransferControl& control) {
  KORVANE_CO_TRY(plan, co_await plan_upload(context.upload_journal, std::move(batch), context.endpoint,
                                            client->host_key(), control));
  // The slot is filled only after planning has succeeded, so it does not hold a half-made plan.
  kept = std::make_shared<UploadPlan>(std::move(plan));
  co_return Result<void>{};
}

// Modes 0 and 1 sync one folder, and 1 also deletes remote extras. Mode 3 uploads to a path whose
// last part may be a new name. Other modes upload into the remote target as a folder.
asio::awaitable<Result<void>> plan_new_upload(const TransferBatch& batch, KeptBatch& kept, SharedClient client,
                                              const TransferControl& control, const BatchContext& context) {
  if (batch.upload_mode == 0 || batch.upload_mode == 1) {
    if (batch.local_sources.size() != 1) co_return std::unexpected(sftp_error(SftpError::Kind::NothingToUpload));
    KORVANE_CO_TRY(folders, co_await resolve_sync_folders(batch, client, control));
    Deletions deletions;
    // Deletion comes before planning, so items of the wrong kind are out of the way when the plan
    // is made.
    if (batch.upload_mode == 1) {
      KORVANE_CO_TRY(done, co_await delete_extra_remote_items(folders, client, control));
      deletions = std::move(done);
    }
    TransferBatch sync = batch;
    sync.local_sources = {folders.local};
    // Recasts the sync as an upload of one folder under a given name: /srv/site becomes target
    // /srv with name site, so the contents land in the existing folder.
    sync.remote_target = remote_parent(folders.remote);
    sync.target_name = remote_file_name(folders.remote);
    KORVANE_CO_TRY_VOID(co_await keep_upload_plan(kept, context, std::move(sync), client, control));
    // The tracker exists only once the plan does, so the deletions made earlier are added to its
    // results here.
    std::get<std::shared_ptr<UploadPlan>>(kept)->tracker.progress_add_results(deletions.deleted,
                                                                              deletions.failures.to_vector());
    co_return Result<void>{};
  }
  if (batch.upload_mode == 3) {
    std::string destination = batch.remote_target;
    std::optional<std::string> name;
    if (destination != "/") {
      KORVANE_CO_TRY(found, co_await controlled_stat(control, client, destination));
      // A destination that is not an existing folder is split: /srv/new.txt gives folder /srv and
      // name new.txt. For an existing folder the name stays unset. The root is never split, as it
      // has no last part.
      if (!found || found->kind != FileKind::Directory) {
        auto [folder, last] = split_remote_path(destination, false);
        destination = std::move(folder);
        name = std::move(last);
      }
    }
    auto resolved = co_await controlled_realpath(control, client, destination);
    if (!resolved) {
      // A cancel must stay a cancel and not be reported as a missing folder.
      if (resolved.error().find<Cancelled>()) co_return std::unexpected(resolved.error());
      co_return std::unexpected(remote_folder_missing(destination));
    }
    // A server may resolve a path that does not exist, so the realpath answer alone does not prove
    // there is a folder.
    KORVANE_CO_TRY(meta, co_await controlled_stat(control, client, *resolved));
    if (!meta || meta->kind != FileKind::Directory) co_return std::unexpected(remote_folder_missing(destination));
    TransferBatch single = batch;
    single.remote_target = *resolved;
    single.target_name = std::move(name);
    co_return co_await keep_upload_plan(kept, context, std::move(single), client, control);
  }
  KORVANE_CO_TRY(folder, co_await controlled_realpath(control, client, batch.remote_target));
  // Built anew from the sources and the resolved folder; no other field of the given batch is
  // carried over.
  KORVANE_CO_TRY(fresh, new_upload_batch(batch.local_sources, std::move(folder)));
  co_return co_await keep_upload_plan(kept, context, std::move(fresh), client, control);
}

asio::awaitable<Result<void>> plan_new_download(const TransferBatch& batch, KeptBatch& kept, SftpEvents events,
                                                SharedClient client, const TransferControl& control,
                                                const BatchContext& context) {
  TransferBatch copy = batch;
  // Kind 1 names its own destination. The path is split into folder and name depending on whether
  // it is already a folder, and the folder part must exist because it is not created here.
  if (batch.kind == 1) {
    const bool folder = co_await is_local_folder(batch.local_target);
    auto [destination, name] = split_local_path(batch.local_target, folder);
    const bool exists = co_await is_local_folder(destination);
    if (!exists) co_return std::unexpected(local_folder_missing(destination));
    copy.local_target = destination;
    copy.target_name = std::move(name);
  }
  // Sent after the local check, so a missing destination folder fails without a scanning state
  // being shown first.
  KORVANE_CO_TRY_VOID(send_plain_snapshot(events, true, TransferState::Scanning));
  KORVANE_CO_TRY(plan, co_await plan_download(context.download_journal, std::move(copy), context.endpoint,
                                              client->host_key(), client, control));
  kept = std::make_shared<DownloadPlan>(std::move(plan));
  co_return Result<void>{};
}

// ---- discard ----

asio::awaitable<Result<void>> discard_uploads(UploadPlan& plan, SharedClient client) {
  for (const auto& item : plan.items) {
    std::function<Result<std::optional<ResumeRecord>>()> load = [j = plan.journal, e = plan.endpoint, s = item.source,
                                                                 t = item.target] {
      return load_upload_record(j, e, s, t);
    };
    KORVANE_CO_TRY(record, co_await run_local(std::move(load)));
    if (!record) continue;
    KORVANE_CO_TRY_VOID(co_await discard_upload(client, plan.journal, plan.endpoint, plan.host_key, *record));
  }
  for (auto index : plan.pending) {
    const auto& target = plan.items[index].target;
    // Only targets listed in direct_writes are deleted. The others may be files that were on the
    // server before and that this batch has not replaced.
    if (!plan.direct_writes.contains(target)) continue;
    auto removed = co_await sftp_remove(*client, target);
    if (!removed_or_missing(removed)) co_return removed;
  }
  co_return Result<void>{};
}

asio::awaitable<Result<void>> discard_downloads(DownloadPlan& plan) {
  for (const auto& item : plan.items) {
    std::function<Result<void>()> job = [j = plan.journal, e = plan.endpoint, h = plan.host_key,
                                         item]() -> Result<void> {
      KORVANE_TRY(record, load_download_record(j, e, item.source, item.target));
      if (!record) return {};
      // The record must match this endpoint, host key, source and target before the temporary path
      // it names is deleted.
      KORVANE_TRY_VOID(check_download_record(*record, e, h, item.source, item.target));
      // The temporary file goes before the record: if its removal fails, the record still says
      // where the file is.
      KORVANE_TRY_VOID(remove_journal_record(record->temporary));
      return remove_download_record(j, *record);
    };
    KORVANE_CO_TRY_VOID(co_await run_local(std::move(job)));
  }
  co_return Result<void>{};
}

}  // namespace

// The pointer leads into the plan, so it is valid only while something shares ownership of that
// plan. An empty slot gives nullptr, as in the two functions below.
TransferProgress* tracker_of(const KeptBatch& kept) {
  if (auto* u = std::get_if<std::shared_ptr<UploadPlan>>(&kept)) return &(*u)->tracker;
  if (auto* d = std::get_if<std::shared_ptr<DownloadPlan>>(&kept)) return &(*d)->tracker;
  return nullptr;
}

// The queue can be changed through a const slot, because the slot only holds a pointer to the
// plan.
std::deque<std::size_t>* pending_of(const KeptBatch& kept) {
  if (auto* u = std::get_if<std::shared_ptr<UploadPlan>>(&kept)) return &(*u)->pending;
  if (auto* d = std::get_if<std::shared_ptr<DownloadPlan>>(&kept)) return &(*d)->pending;
  return nullptr;
}

const std::string* host_key_of(const KeptBatch& kept) {
  if (auto* u = std::get_if<std::shared_ptr<UploadPlan>>(&kept)) return &(*u)->host_key;
  if (auto* d = std::get_if<std::shared_ptr<DownloadPlan>>(&kept)) return &(*d)->host_key;
  return nullptr;
}

// For moments without a plan to take progress from: only the state is set, and the other fields
// keep their defaults.
Result<void> send_plain_snapshot(const SftpEvents& events, bool download, TransferState state) {
  auto snapshot = std::make_shared<ProgressSnapshot>();
  snapshot->state = state;
  return emit_sftp_event(events, BatchSnapshot{std::move(snapshot), download});
}

// An Upload or Download replaces the kept plan, and other requests reuse it. Apart from Discard
// they return once the host key is checked, leaving the plan for run_kept_batch. download gives
// the direction of the closing snapshot, when the slot can no longer tell it.
asio::awaitable<Result<void>> run_transfer_batch(const SftpRequest& request, KeptBatch& kept, SftpEvents events,
                                                 SharedClient client, const TransferControl& control,
                                                 const BatchContext& context, bool download) {
  if (const auto* up = std::get_if<request::Upload>(&request)) {
    // Emptied before planning, so a failed plan leaves no older batch behind to be run or
    // discarded by mistake.
    kept = std::monostate{};
    KORVANE_CO_TRY_VOID(send_plain_snapshot(events, false, TransferState::Scanning));
    KORVANE_CO_TRY_VOID(co_await plan_new_upload(up->batch, kept, client, control, context));
  } else if (const auto* down = std::get_if<request::Download>(&request)) {
    kept = std::monostate{};
    KORVANE_CO_TRY_VOID(co_await plan_new_download(down->batch, kept, events, client, control, context));
  }
  const bool discard = std::holds_alternative<request::Discard>(request);
  if (const std::string* host_key = host_key_of(kept)) {
    // The plan may come from an earlier connection. If the server now shows another key, its files
    // are neither continued nor discarded.
    if (*host_key != client->host_key()) co_return std::unexpected(sftp_error(SftpError::Kind::HostKeyChanged));
    if (!discard) co_return Result<void>{};
    if (auto* u = std::get_if<std::shared_ptr<UploadPlan>>(&kept)) {
      auto plan = *u;  // the slot may be emptied while this runs
      KORVANE_CO_TRY_VOID(co_await discard_uploads(*plan, client));
    } else {
      auto plan = std::get<std::shared_ptr<DownloadPlan>>(kept);
      KORVANE_CO_TRY_VOID(co_await discard_downloads(*plan));
    }
  } else if (!discard) {
    co_return Result<void>{};
  }
  // A Discard with an empty slot gets here too and still reports Finished.
  kept = std::monostate{};
  co_return send_plain_snapshot(events, download, TransferState::Finished);
}

asio::awaitable<Result<void>> run_kept_batch(const KeptBatch& kept, SharedClient client, const TransferControl& control,
                                             SnapshotCallback emit) {
  if (auto* u = std::get_if<std::shared_ptr<UploadPlan>>(&kept)) {
    // The run object shares ownership of the plan, so emptying the slot does not destroy the plan
    // while files are moving.
    auto run = std::make_shared<UploadRun>(UploadRun{*u, client, control, emit});
    co_return co_await upload_files_parallel(run);
  }
  if (auto* d = std::get_if<std::shared_ptr<DownloadPlan>>(&kept)) {
    auto run = std::make_shared<DownloadRun>(DownloadRun{*d, client, control, emit});
    co_return co_await download_files_parallel(run);
  }
  co_return Result<void>{};
}

// Starts at the same value as the watch in parallel_limit_sender, and set_parallel_transfer_limit
// changes the two together. Change both initial values or neither.
std::atomic<unsigned> parallel_transfers{3};
std::atomic<std::size_t> transfer_window{kTransferWindow};

namespace {
base::WatchSender<unsigned>& parallel_limit_sender() {
  // Built on first use, so it is ready even if another static initializer subscribes early.
  static base::WatchSender<unsigned> sender(3);
  return sender;
}
}  // namespace

void set_parallel_transfer_limit(unsigned limit) {
  // Kept within 1 to 10: a limit of 0 becomes 1, since no file would move otherwise, and 25
  // becomes 10.
  const unsigned clamped = std::clamp(limit, 1u, 10u);
  // Every application of the settings lands here; only a new value wakes the batches.
  if (parallel_transfers.exchange(clamped) != clamped) parallel_limit_sender().set(clamped);
}

base::WatchReceiver<unsigned> parallel_limit_changes() {
  return parallel_limit_sender().subscribe();
}

// The callback returns nothing, so a refused event is reported through the shared flag. It is only
// ever set here, and the caller reads its own copy of the pointer.
SnapshotCallback batch_snapshots(SftpEvents events, bool download, std::shared_ptr<bool> refused) {
  return [events = std::move(events), download, refused = std::move(refused)](ProgressSnapshot snapshot) {
    if (!emit_sftp_event(events,
                         BatchSnapshot{std::make_shared<const ProgressSnapshot>(std::move(snapshot)), download}))
      *refused = true;
  };
}

}  // namespace korvane::ssh::sftp

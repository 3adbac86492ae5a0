/*
 * Stores objects as plain files below a root folder and gives each a tag made from its
 * modification time and size. Each public method first turns the store path into a local one and
 * refuses it if that fails, then runs the file work on a worker thread through on_worker, which
 * limits how long the caller waits. Writes go to a hidden temporary file that is flushed and then
 * put in place under the caller's condition, so a reader does not see a half-written target.
 * Temporary files left behind are deleted by a later listing of the same folder.
 */
#include "sync/folder_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/os_error.h"
#include "base/thread_name.h"
#include "base/unicode.h"
#include "base/unique_fd.h"

namespace korvane::sync {

namespace {

namespace fs = std::filesystem;

using Error = SyncFormatError;
// How long after a write a file's tag is still marked as recent, 3 seconds.
constexpr std::uint64_t kSettleNs = 3'000'000'000;
// The age at which a temporary file counts as abandoned, one hour. It has to stay well above the
// time a slow write may take, since other programs may be writing in the same folder.
constexpr std::uint64_t kStaleTempNs = 3600'000'000'000;
// The longest a waiting caller goes without looking at the stop flag.
constexpr std::chrono::milliseconds kStopSlice{100};

// Shared by all stores in the process, so two threads writing the same target get different
// temporary names.
std::atomic<std::uint64_t> write_counter{0};

// A path component that is a file instead of a folder (ENOTDIR) also means that the object is not
// there.
Error map_errno(int code) {
  if (code == ENOENT || code == ENOTDIR) return Error::plain(SyncErrorCase::not_found);
  return Error::io(base::os_error_text(code));
}

// Wall clock time, because it is compared with file times. A time before the epoch becomes 0
// instead of wrapping to a huge unsigned value.
std::uint64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000 + static_cast<std::uint64_t>(now.tv_nsec);
}

std::uint64_t mtime_ns(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
}

// A file of 12 bytes written at second 5 has the tag "5000000000-12". Read one second later it is
// "5000000000-12~r6000000000". The time of reading is added because two writes of the same size in
// quick succession can leave the same modification time, and the plain tag could not tell them
// apart.
std::string etag_of(const struct stat& st) {
  const std::uint64_t written = mtime_ns(st);
  std::string tag = std::to_string(written) + "-" + std::to_string(static_cast<std::uint64_t>(st.st_size));
  const std::uint64_t now = now_ns();
  // A time in the future counts as recent too. That test has to come first, or the unsigned
  // subtraction would wrap.
  if (written > now || now - written < kSettleNs) tag += "~r" + std::to_string(now);
  return tag;
}

// Checks a store path one segment at a time and appends the segments to the root. Empty segments
// are refused, so "", "/a", "a/" and "a//b" all give none. As no segment holds a slash, none can
// be an absolute path, which would replace the root when appended.
std::optional<fs::path> local_path(const std::string& root, std::string_view path) {
  fs::path out(root);
  std::size_t at = 0;
  while (true) {
    const std::size_t slash = path.find('/', at);
    const std::string_view segment = path.substr(at, slash == std::string_view::npos ? slash : slash - at);
    if (segment.empty() || refused_by_every_store(segment) || segment.find(':') != std::string_view::npos) {
      return std::nullopt;
    }
    out /= std::string(segment);
    if (slash == std::string_view::npos) return out;
    at = slash + 1;
  }
}

// Runs `work` on a thread of its own and waits for its one reply at most `timeout`; a
// folder that hangs (a dead share) then costs the caller no more than that. The thread is
// detached: it holds its paths and bytes by value, and a call stuck on a dead share can be
// neither cancelled nor joined.
template <class T>
std::expected<T, Error> on_worker(std::chrono::nanoseconds timeout, const std::atomic<bool>* stop,
                                  std::function<std::expected<T, Error>()> work) {
  // Owned by both the caller and the worker. After a timeout the caller is gone while the worker
  // still writes its reply here, so the slot must not live on the caller's stack.
  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<std::expected<T, Error>> reply;
  };
  auto slot = std::make_shared<Slot>();
  try {
    std::thread([slot, work = std::move(work)] {
      base::set_thread_name("sync-folder");
      // The work runs before the lock is taken; holding the mutex meanwhile would keep the caller
      // from noticing its deadline or a stop.
      auto reply = work();
      const std::lock_guard lock(slot->mutex);
      slot->reply = std::move(reply);
      slot->ready.notify_one();
    }).detach();
  } catch (const std::system_error& e) {
    // The thread could not be started, so the work did not run.
    return std::unexpected(map_errno(e.code().value()));
  }
  // Waits in slices, so that a stop at quit ends the wait within a second.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(slot->mutex);
  // The reply is looked at before the stop flag and the deadline, so one that has arrived is
  // returned even if time is up. The loop also covers wakeups without a reply.
  while (!slot->reply.has_value()) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      return std::unexpected(Error::io("the sync was stopped"));
    }
    const auto now = std::chrono::steady_clock::now();
    // Says nothing about the outcome: the worker goes on, and a write or removal may still take
    // effect after the caller got this error.
    if (now >= deadline) return std::unexpected(Error::plain(SyncErrorCase::timeout));
    // Waits for the shorter of the time left and one slice: a timeout of 250 ms is waited out as
    // 100, 100 and 50.
    slot->ready.wait_for(lock, std::min<std::chrono::nanoseconds>(deadline - now, kStopSlice));
  }
  return std::move(*slot->reply);
}

// A file dated in the future is not stale; checking that first also keeps the subtraction from
// wrapping.
bool is_stale_temp(std::string_view name, const struct stat& st) {
  if (name.size() < 4 || !name.ends_with(".tmp")) return false;
  const std::uint64_t written = mtime_ns(st);
  const std::uint64_t now = now_ns();
  return written <= now && now - written > kStaleTempNs;
}

std::expected<std::vector<ObjectInfo>, Error> list_folder(const fs::path& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    // A folder that does not exist yet is an empty one, not an error.
    if (errno == ENOENT || errno == ENOTDIR) return std::vector<ObjectInfo>{};
    return std::unexpected(map_errno(errno));
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, closedir);
  std::vector<ObjectInfo> out;
  while (true) {
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // has to be cleared before each call.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(map_errno(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !base::is_valid_utf8(name)) continue;
    struct stat st {};
    // Links are not followed, so a symbolic link is seen as itself and dropped by the check for
    // regular files below.
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed since the folder was read
      return std::unexpected(map_errno(errno));
    }
    // Hidden names are not listed, which keeps files still being written by write_file out of the
    // result. Of these, only regular files that are old enough and end in ".tmp" are deleted; a
    // failure to delete is ignored, and the next listing tries again.
    if (name.starts_with(".")) {
      if (S_ISREG(st.st_mode) && is_stale_temp(name, st)) (void)unlinkat(dirfd(dir), entry->d_name, 0);
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    out.push_back(ObjectInfo{std::string(name), etag_of(st), static_cast<std::uint64_t>(st.st_size)});
  }
  // readdir gives no particular order.
  std::sort(out.begin(), out.end(), [](const ObjectInfo& a, const ObjectInfo& b) { return a.name < b.name; });
  return out;
}

// Checks the size twice: before reading, to refuse a large file cheaply, and afterwards, because
// it may have grown in between.
std::expected<ReadResult, Error> read_file(const fs::path& file, std::uint64_t limit) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return std::unexpected(map_errno(errno));
  if (static_cast<std::uint64_t>(st.st_size) > limit) return std::unexpected(Error::plain(SyncErrorCase::too_large));
  // The tag is taken before the content. If the file is replaced in between, new content goes with
  // an old tag, and a later comparison sees a change. The other way round, old content could pass
  // as current.
  ReadResult result{{}, etag_of(st)};
  const base::UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(map_errno(errno));
  // One byte more than allowed is enough to notice an excess: with a limit of 10, up to 11 bytes
  // are read and 11 means too large. The largest limit is used as it is, since adding one would
  // wrap to 0.
  const std::uint64_t cap = limit == UINT64_MAX ? limit : limit + 1;
  char buffer[65536];
  while (result.bytes.size() < cap) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, cap - result.bytes.size()));
    const ssize_t got = ::read(fd.get(), buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(map_errno(errno));
    if (got == 0) break;
    result.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  if (result.bytes.size() > limit) return std::unexpected(Error::plain(SyncErrorCase::too_large));
  return result;
}

// write may take only part of the bytes, so the rest is offered again. A result of 0 is turned
// into an error, or the loop might never end.
std::expected<void, Error> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return std::unexpected(map_errno(errno));
    if (put == 0) return std::unexpected(map_errno(EIO));
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

std::expected<void, Error> write_temp(const fs::path& temp, std::string_view bytes) {
  // O_EXCL refuses a name that is already in use instead of writing into another writer's file.
  // Only the owner may read or write the new file.
  base::UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::unexpected(map_errno(errno));
  auto written = write_all(fd.get(), bytes);
  // Flushed before the file gets its final name, so that a crash cannot leave that name on content
  // that never reached the disk.
  if (written && fsync(fd.get()) != 0) written = std::unexpected(map_errno(errno));
  // close can report a late write error, so it is called by hand. release gives up ownership
  // first, or the descriptor would be closed twice. After an earlier failure the destructor closes
  // it.
  if (written && close(fd.release()) != 0) written = std::unexpected(map_errno(errno));
  return written;
}

// A target that another program holds may refuse the rename for a moment.
std::expected<void, Error> replace_with_retries(const fs::path& temp, const fs::path& target) {
  // Six attempts with five pauses of 200 ms, so about one second at most. Only EACCES is tried
  // again; other errors return at once.
  for (int attempt = 0;; ++attempt) {
    if (rename(temp.c_str(), target.c_str()) == 0) return {};
    if (errno != EACCES || attempt == 5) return std::unexpected(map_errno(errno));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

std::expected<void, Error> place_absent(const fs::path& temp, const fs::path& target) {
  // link fails if the target exists, in a single step, whereas rename would replace it. On success
  // the temporary name remains as a second name for the file, and write_file removes it.
  if (link(temp.c_str(), target.c_str()) == 0) return {};
  if (errno == EEXIST) return std::unexpected(Error::plain(SyncErrorCase::changed));
  // This file system has no hard links (EPERM, ENOTSUP on some shares), so look for the
  // target first and then rename.
  struct stat st {};
  // lstat, so that a symbolic link counts as present even when it points nowhere.
  if (lstat(target.c_str(), &st) == 0) return std::unexpected(Error::plain(SyncErrorCase::changed));
  return replace_with_retries(temp, target);
}

std::expected<void, Error> place_matching(const fs::path& temp, const fs::path& target, std::string_view expected) {
  struct stat st {};
  if (stat(target.c_str(), &st) != 0) {
    // The caller expected a certain version, so a missing target is a change to it and not a plain
    // "not found".
    if (errno == ENOENT) return std::unexpected(Error::plain(SyncErrorCase::changed));
    return std::unexpected(map_errno(errno));
  }
  if (!etags_match(etag_of(st), expected)) return std::unexpected(Error::plain(SyncErrorCase::changed));
  return replace_with_retries(temp, target);
}

std::expected<void, Error> place(const fs::path& temp, const fs::path& target, const WriteCondition& condition) {
  if (std::holds_alternative<write_condition::Absent>(condition)) return place_absent(temp, target);
  if (const auto* matches = std::get_if<write_condition::Matches>(&condition)) {
    return place_matching(temp, target, matches->etag);
  }
  // Without a condition the target is replaced whether or not it exists.
  return replace_with_retries(temp, target);
}

// A rename is only durable once the folder that holds it is; some file systems cannot
// flush a folder, and the file is in place either way.
void flush_folder(const fs::path& folder) {
  const base::UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) (void)fsync(fd.get());
}

// Writes a temporary file, places it and returns the tag of the result. On failure the temporary
// file is removed before the error is returned.
std::expected<std::string, Error> write_file(const fs::path& target, std::string bytes, WriteCondition condition) {
  const fs::path folder = target.parent_path();
  std::error_code made;
  // Folders that already exist are no error here.
  fs::create_directories(folder, made);
  if (made) return std::unexpected(map_errno(made.value()));
  // The temporary file lies in the target's folder, because rename and link work only within one
  // file system. The leading dot and the ending are what list_folder goes by to hide it and later
  // clean it up. Process id, counter and time keep the names of different writers apart.
  const std::string temp_name = "." + target.filename().string() + "." + std::to_string(getpid()) + "-" +
                                std::to_string(write_counter.fetch_add(1)) + "-" +
                                std::to_string(now_ns() % 1'000'000'000) + ".tmp";
  const fs::path temp = folder / temp_name;
  if (auto written = write_temp(temp, bytes); !written) {
    (void)unlink(temp.c_str());
    return std::unexpected(written.error());
  }
  // The temporary name is removed whatever the outcome. After a link or a failure it still exists;
  // after a rename it is gone already and the failing unlink is ignored.
  const auto placed = place(temp, target, condition);
  (void)unlink(temp.c_str());
  if (!placed) return std::unexpected(placed.error());
  flush_folder(folder);
  struct stat st {};
  // The file was written a moment ago, so its tag normally carries the mark for recent files.
  if (stat(target.c_str(), &st) != 0) return std::unexpected(map_errno(errno));
  return etag_of(st);
}

// A missing file is reported as not found, so the caller decides whether that matters.
std::expected<void, Error> remove_file(const fs::path& file) {
  if (unlink(file.c_str()) != 0) return std::unexpected(map_errno(errno));
  return {};
}

}  // namespace

// stop may be null, and then waits end only by reply or timeout. The flag is read by the waiting
// caller, not by the worker, so a worker that outlives the store does not touch it.
FolderStore::FolderStore(std::string root, std::chrono::nanoseconds timeout,
                         std::shared_ptr<const std::atomic<bool>> stop)
    : root_(std::move(root)), timeout_(timeout), stop_(std::move(stop)) {}

std::expected<std::vector<ObjectInfo>, SyncFormatError> FolderStore::list(std::string folder) {
  auto local = local_path(root_, folder);
  if (!local) return std::unexpected(not_a_store_path(folder));
  // The result type is spelled out because it cannot be deduced from a lambda passed as
  // std::function.
  return on_worker<std::vector<ObjectInfo>>(timeout_, stop_.get(),
                                            [local = std::move(*local)] { return list_folder(local); });
}

std::expected<ReadResult, SyncFormatError> FolderStore::read(std::string path, std::uint64_t limit) {
  auto local = local_path(root_, path);
  if (!local) return std::unexpected(not_a_store_path(path));
  // limit and path are captured by value, as the worker may still run after this call has
  // returned.
  return on_worker<ReadResult>(timeout_, stop_.get(),
                               [local = std::move(*local), limit] { return read_file(local, limit); });
}

std::expected<std::string, SyncFormatError> FolderStore::write(std::string path, std::string bytes,
                                                               WriteCondition condition) {
  auto local = local_path(root_, path);
  if (!local) return std::unexpected(not_a_store_path(path));
  return on_worker<std::string>(
      timeout_, stop_.get(),
      [local = std::move(*local), bytes = std::move(bytes), condition = std::move(condition)]() mutable {
        // The lambda is mutable so that it can move its captured bytes on instead of copying them;
        // it runs once, so nothing needs them afterwards.
        return write_file(local, std::move(bytes), std::move(condition));
      });
}

std::expected<void, SyncFormatError> FolderStore::remove(std::string path) {
  auto local = local_path(root_, path);
  if (!local) return std::unexpected(not_a_store_path(path));
  return on_worker<void>(timeout_, stop_.get(), [local = std::move(*local)] { return remove_file(local); });
}

}  // namespace korvane::sync

#pragma once

// The store in an ordinary folder, which a cloud drive or a share may keep in step between
// computers behind our back, and which several instances may write at once.
//
// - A write never touches the target in place: the bytes go to a new temporary file beside
//   it (".<name>.<pid>-<counter>-<ns>.tmp", mode 0600), are flushed to disk and then take
//   the target's name by one rename, or for `Absent` by one hard link, which fails when
//   the name exists, so two creators cannot both win. The folder is flushed after.
// - The etag is "<mtime ns>-<size>", unsettled ("~r<now ns>") while the last write is in
//   the future or less than 3 s old.
// - A listing leaves out sub-folders, symbolic links, names that are not UTF-8 and every
//   dot-name; it deletes temporary files more than an hour old that a crash left behind.
// - Each operation runs on its own "sync-folder" thread, which the caller waits for at
//   most `timeout`; a late reply is dropped, but the thread still finishes its work.
// - Store paths: every segment is non-empty and holds no ":" besides the common rules.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "sync/sync_store.h"

namespace korvane::sync {

class FolderStore final : public SyncStore {
 public:
  // `stop`, set at quit, ends a wait for the worker within a second.
  explicit FolderStore(std::string root, std::chrono::nanoseconds timeout = std::chrono::seconds(30),
                       std::shared_ptr<const std::atomic<bool>> stop = nullptr);

  std::expected<std::vector<ObjectInfo>, SyncFormatError> list(std::string folder) override;
  std::expected<ReadResult, SyncFormatError> read(std::string path, std::uint64_t limit) override;
  std::expected<std::string, SyncFormatError> write(std::string path, std::string bytes,
                                                    WriteCondition condition) override;
  std::expected<void, SyncFormatError> remove(std::string path) override;

 private:
  std::string root_;
  std::chrono::nanoseconds timeout_;
  std::shared_ptr<const std::atomic<bool>> stop_;
};

}  // namespace korvane::sync

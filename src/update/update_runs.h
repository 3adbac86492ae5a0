#pragma once

// The bodies of the updater's two runs, each on a thread of its own that reports through
// `send`: a check fetches and verifies one channel's feed; a download fetches, verifies
// and prepares one release's file, reusing a complete file an earlier run left. And the
// two jobs around them in the updates folder: the applied record that carries an install
// across the restart, and the clean-up of old versions' folders.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <variant>

#include "update/feed.h"
#include "update/release_choice.h"
#include "update/updater_build.h"

namespace korvane::update {

struct CheckResult {
  std::expected<FeedCheck, UpdateError> result;
};
struct DownloadProgressed {
  std::uint64_t bytes = 0;
};
struct VerifyStarted {};
struct Downloaded {
  std::expected<PreparedInstall, UpdateError> result;
};
using UpdateMessage = std::variant<CheckResult, DownloadProgressed, VerifyStarted, Downloaded>;
using UpdateSend = std::function<void(UpdateMessage)>;

void run_update_check(const std::vector<MinisignKey>& keys, const UpdateSource& source, UpdateChannel channel,
                      const UpdateSend& send);

// `build` is a release build's: it has a source.
void run_update_download(const UpdaterBuild& build, const Release& release, const UpdateSend& send,
                         const std::atomic<bool>& cancel);

// Passes on a count only a whole percent of `total` past the last one passed on, and the
// last count always.
class ProgressReporter {
 public:
  ProgressReporter(std::uint64_t total, UpdateSend send) : total_(total), send_(std::move(send)) {}
  void operator()(std::uint64_t bytes);

 private:
  std::uint64_t total_;
  std::uint64_t last_ = 0;
  UpdateSend send_;
};

struct PreviousUpdate {
  bool succeeded = false;
  SemVer from;
  SemVer to;
};

// "applied.json", compact: {"from":"...","to":"..."}. A failure to write is ignored.
void write_applied_record(const std::filesystem::path& updates_dir, const SemVer& from, const SemVer& to);
// Reads the record once and deletes it; nothing when it is absent or unreadable.
std::optional<PreviousUpdate> read_applied_record(const std::filesystem::path& updates_dir, const SemVer& running);

// The installer's clean-up, then every version folder not newer than `running` goes.
void clean_update_folder(const std::filesystem::path& updates_dir, const UpdateInstaller& installer,
                         const SemVer& running);

}  // namespace korvane::update

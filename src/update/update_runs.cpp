/*
 * Carries out an update check or download on the calling thread and reports by messages, and keeps
 * the updates folder between runs. A check sends one CheckResult. A download may send progress and
 * VerifyStarted and then ends with one Downloaded, holding either the prepared install or the
 * error. The applied record is written with both versions and later compared with the version that
 * is running.
 */
#include "update/update_runs.h"

#include <array>

#include "base/atomic_file.h"
#include "json/reader.h"
#include "update/download.h"
#include "update/feed_source.h"

namespace korvane::update {
namespace fs = std::filesystem;
namespace {

std::expected<PreparedInstall, UpdateError> download_and_prepare(const UpdaterBuild& build, const Release& release,
                                                                 const UpdateSend& send,
                                                                 const std::atomic<bool>& cancel) {
  const fs::path folder = build.updates_dir / to_string(release.version);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(file_error_to_update_error(ec));
  const fs::path file =
      folder / download_file_name(release.asset.urls.empty() ? std::string_view() : release.asset.urls.front());
  bool verified = false;
  // A file left by an earlier run counts only if it passes the same verification as a fresh one.
  // VerifyStarted is then sent after the check has passed, and no progress is reported.
  if (fs::exists(file, ec) && verify_update_file(file, release.asset)) {
    send(VerifyStarted{});
    verified = true;
  }
  if (!verified) {
    // What is left here is absent or failed verification, so the download starts without it.
    fs::remove(file, ec);
    ProgressReporter progress(release.asset.size, send);
    auto done =
        download_update_file(*build.source, release.asset.urls, release.asset.size, file, std::ref(progress), cancel);
    if (!done) return std::unexpected(done.error());
    send(VerifyStarted{});
    if (auto checked = verify_update_file(file, release.asset); !checked) {
      // A file that failed the check is not kept for a later run.
      fs::remove(file, ec);
      return std::unexpected(checked.error());
    }
  }
  // Verification is not given the flag, so a cancel that arrived meanwhile is noticed here, before
  // the installer starts.
  if (cancel.load()) return std::unexpected(UpdateError::of(UpdateError::Kind::Cancelled));
  return build.installer->prepare(file, release.version);
}

std::optional<std::pair<SemVer, SemVer>> parse_applied(std::string_view text) {
  static constexpr std::array<std::string_view, 2> kFields = {"from", "to"};
  json::Reader reader(text);
  try {
    std::array<std::optional<SemVer>, 2> versions;
    reader.read_struct("Applied", kFields, [&](std::size_t i) {
      auto v = parse_semver(reader.read_string());
      if (!v) reader.fail(v.error());
      // fail must not return, since the next line dereferences v.
      versions[i] = std::move(*v);
    });
    reader.expect_end();
    if (!versions[0] || !versions[1]) return std::nullopt;
    return std::pair{std::move(*versions[0]), std::move(*versions[1])};
  } catch (const json::ReadFailure&) {
    return std::nullopt;
  }
}

}  // namespace

void run_update_check(const std::vector<MinisignKey>& keys, const UpdateSource& source, UpdateChannel channel,
                      const UpdateSend& send) {
  auto feed = read_update_feed(source, channel);
  if (!feed) return send(CheckResult{std::unexpected(feed.error())});
  send(CheckResult{check_update_feed(*feed, channel, keys)});
}

void run_update_download(const UpdaterBuild& build, const Release& release, const UpdateSend& send,
                         const std::atomic<bool>& cancel) {
  send(Downloaded{download_and_prepare(build, release, send, cancel)});
}

void ProgressReporter::operator()(std::uint64_t bytes) {
  // For a total of 2000 the step is 20: after 100 was passed on, 119 is dropped and 120 goes out.
  // Below a total of 100 the step is 0, so no growing count is held back.
  if (bytes != total_ && bytes < last_ + total_ / 100) return;
  last_ = bytes;
  send_(DownloadProgressed{bytes});
}

void write_applied_record(const fs::path& updates_dir, const SemVer& from, const SemVer& to) {
  const std::string text = R"({"from":")" + to_string(from) + R"(","to":")" + to_string(to) + R"("})";
  (void)base::write_file_atomically(updates_dir / "applied.json", text, ".tmp", 0644);
}

std::optional<PreviousUpdate> read_applied_record(const fs::path& updates_dir, const SemVer& running) {
  const fs::path file = updates_dir / "applied.json";
  auto text = base::read_file(file);
  if (!text) return std::nullopt;
  std::error_code ec;
  // Removed before parsing, so a damaged record is not met again at the next start.
  fs::remove(file, ec);
  auto versions = parse_applied(*text);
  if (!versions) return std::nullopt;
  // After a record from 1.4.0 to 1.5.0, a program still running 1.4.0 means that the install did
  // not take effect.
  const bool succeeded = versions->second == running;
  return PreviousUpdate{succeeded, std::move(versions->first), std::move(versions->second)};
}

void clean_update_folder(const fs::path& updates_dir, const UpdateInstaller& installer, const SemVer& running) {
  installer.clean_up();
  std::error_code ec;
  for (fs::directory_iterator it(updates_dir, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so that one entry that cannot be read or removed does not end the loop.
    std::error_code ignored;
    // is_directory follows links, so a link to a folder has to be excluded separately.
    if (!it->is_directory(ignored) || it->is_symlink(ignored)) continue;
    const auto version = parse_semver(it->path().filename().string());
    // A newer version's folder may hold a file that the next download can reuse. A folder whose
    // name is no version is removed too.
    if (version && *version > running) continue;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace korvane::update

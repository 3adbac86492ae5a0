#pragma once

// What every view shows of the updater: a copy of its state, the status text with its
// tone, the one button of the settings page, the version on offer, the title bar's badge,
// and the source the views read the copy through: the updater's (update_status_of in
// qt/updater.h), or "off" with no reason until a view is handed it. No Qt here.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::update {

enum class UpdateStage { Check, Download, Install };

struct UpdateState {
  enum class Kind { Off, Idle, Checking, UpToDate, Available, Downloading, Verifying, Ready, Installing, Failed };
  Kind kind = Kind::Off;
  std::uint64_t done = 0;  // Downloading
  std::uint64_t total = 0;
  UpdateStage stage = UpdateStage::Check;  // Failed
  std::string error;                       // Failed: its text
};

struct UpdateStatusSnapshot {
  UpdateState state;
  std::optional<std::string> release;      // the newer release found: its version
  std::optional<std::string> manual;       // a release to fetch from the website: its version
  std::optional<std::string> unsupported;  // why this copy cannot update itself
  std::string running_version;
  std::optional<std::string> published_at;  // the release's time, RFC 3339
  std::uint32_t failed_downloads = 0;       // in a row
  bool automatic = true;
};

// The release's version, else the manual one's; none when nothing is offered.
std::optional<std::string> offered_update_version(const UpdateStatusSnapshot& snapshot);

// 0 to 100, whole; 100 when the total is not known.
std::uint64_t download_percent(const UpdateState& state);

enum class StatusTone { Neutral, Warning, Error };

// A catalog key with its placeholders, for the page to look up.
struct StatusText {
  std::string_view key;
  std::vector<std::pair<std::string_view, std::string>> args;
  StatusTone tone = StatusTone::Neutral;
};

StatusText update_status_text(const UpdateStatusSnapshot& snapshot);

enum class UpdateButton { None, ShowUpdate, OpenDownloadPage, DownloadUpdate, RetryDownload, CheckForUpdates };
struct UpdateButtonRule {
  UpdateButton button = UpdateButton::None;
  bool enabled = true;
  bool loading = false;
};

// At most one button: the first rule that fits.
UpdateButtonRule update_button(const UpdateStatusSnapshot& snapshot);

// The title bar's badge, only when the user has something to do.
struct UpdateBadge {
  std::string text;
  bool is_error = false;
};
std::optional<UpdateBadge> update_badge(const UpdateStatusSnapshot& snapshot);

class UpdateStatusSource {
 public:
  virtual ~UpdateStatusSource() = default;
  virtual UpdateStatusSnapshot snapshot() const = 0;
  // `changed` runs on the UI thread after every change; the number ends the observation.
  virtual std::uint64_t observe(std::function<void()> changed) = 0;
  virtual void unobserve(std::uint64_t id) = 0;
};

// Off, without a reason, never changing: what the page reads before the workspace hands
// it the updater.
std::shared_ptr<UpdateStatusSource> updates_off();

}  // namespace korvane::update

/*
 * Derives what the views show from a status snapshot: version on offer, percentage, badge, status
 * line and button. These functions keep no state, so the same snapshot gives the same answer apart
 * from the badge's language. Status texts leave as catalog keys with arguments, while a badge is
 * already translated. The button follows the dialog's action first and falls back to checking for
 * updates only when the dialog offers none.
 */
#include "update/update_status.h"

#include <algorithm>

#include "i18n/lookup.h"
#include "update/update_dialog_texts.h"
#include "update/update_error.h"

namespace korvane::update {
namespace {

using Kind = UpdateState::Kind;

std::string version_of(const UpdateStatusSnapshot& s) {
  return offered_update_version(s).value_or(std::string());
}

std::string percent_of(const UpdateState& state) {
  return std::to_string(download_percent(state));
}

UpdateBadge badge(std::string_view key, const std::string& version, bool is_error) {
  return {i18n::fill_placeholders(update_text(key), {{"version", version}}), is_error};
}

// Its snapshot is the default one, whose kind is Off. As nothing ever changes, observe drops the
// callback and hands out 0, and unobserve has nothing to end.
class UpdatesOff : public UpdateStatusSource {
 public:
  UpdateStatusSnapshot snapshot() const override { return {}; }
  std::uint64_t observe(std::function<void()>) override { return 0; }
  void unobserve(std::uint64_t) override {}
};

}  // namespace

std::optional<std::string> offered_update_version(const UpdateStatusSnapshot& s) {
  if (s.release) return s.release;
  return s.manual;
}

std::uint64_t download_percent(const UpdateState& state) {
  // Also keeps the division below from dividing by zero.
  if (state.total == 0) return 100;
  // In long double: done × 100 may not fit 64 bits.
  const long double done = static_cast<long double>(std::min(state.done, state.total));
  // The cast cuts the fraction off, so 1999 of 2000 gives 99 and 100 appears only at the end. A
  // count past the total was capped above: 4000 of 3000 gives 100.
  return static_cast<std::uint64_t>(done * 100 / static_cast<long double>(state.total));
}

std::optional<UpdateBadge> update_badge(const UpdateStatusSnapshot& s) {
  const auto version = offered_update_version(s);
  // Each badge names a version, so with none on offer even a failed install shows nothing.
  if (!version) return std::nullopt;
  switch (s.state.kind) {
    case Kind::Available:
      // A badge appears only if the user has to fetch the release by hand; an ordinary available
      // release gets none.
      if (s.manual || (s.release && s.unsupported)) return badge("update.badge.available", *version, false);
      return std::nullopt;
    case Kind::Ready: return badge("update.badge.ready", *version, false);
    case Kind::Failed:
      // One failed attempt is no news yet: the next check tries again by itself.
      if (s.state.stage == UpdateStage::Download && s.failed_downloads >= 2)
        return badge("update.badge.download_failed", *version, true);
      // Unlike a download, an install that failed is reported at the first attempt.
      if (s.state.stage == UpdateStage::Install) return badge("update.badge.install_failed", *version, true);
      return std::nullopt;
    default: return std::nullopt;
  }
}

StatusText update_status_text(const UpdateStatusSnapshot& s) {
  const std::string reason = s.unsupported.value_or(std::string());
  // Empty when nothing is offered; a failed download without a release then passes on an empty
  // version.
  const std::string version = version_of(s);
  switch (s.state.kind) {
    case Kind::Off:
      if (s.unsupported) return {"update.status.unsupported", {{"reason", reason}}};
      return {"update.status.off", {}};
    case Kind::Idle: return {"update.status.idle", {}};
    case Kind::Checking: return {"update.status.checking", {}};
    case Kind::UpToDate: return {"update.status.up_to_date", {}};
    case Kind::Available:
      // Tested before unsupported, so with both set the manual text wins.
      if (s.manual) return {"update.status.available_manual", {{"version", version}}, StatusTone::Warning};
      if (s.unsupported)
        return {"update.status.available_unsupported", {{"version", version}, {"reason", reason}}, StatusTone::Warning};
      return {"update.status.available", {{"version", version}}};
    case Kind::Downloading:
      return {"update.status.downloading", {{"version", version}, {"percent", percent_of(s.state)}}};
    case Kind::Verifying: return {"update.status.verifying", {{"version", version}}};
    case Kind::Ready: return {"update.status.ready", {{"version", version}}};
    case Kind::Installing: return {"update.status.installing", {{"version", version}}};
    // Leaves the switch, because the text of a failure depends on the stage handled below.
    case Kind::Failed: break;
  }
  switch (s.state.stage) {
    case UpdateStage::Check: return {"update.status.check_failed", {{"error", s.state.error}}, StatusTone::Error};
    case UpdateStage::Download:
      return {"update.status.download_failed", {{"version", version}, {"error", s.state.error}}, StatusTone::Error};
    case UpdateStage::Install: break;
  }
  return {"update.status.install_failed", {{"version", version}, {"error", s.state.error}}, StatusTone::Error};
}

UpdateButtonRule update_button(const UpdateStatusSnapshot& s) {
  // The dialog's action where there is one: the page then opens the dialog to restart.
  switch (update_dialog_action(s)) {
    case UpdateDialogAction::Restart: return {UpdateButton::ShowUpdate};
    case UpdateDialogAction::OpenDownloadPage: return {UpdateButton::OpenDownloadPage};
    case UpdateDialogAction::Download: return {UpdateButton::DownloadUpdate};
    case UpdateDialogAction::Retry: return {UpdateButton::RetryDownload};
    // No action fits, for example after a failed check with nothing on offer, so the rules below
    // decide.
    case UpdateDialogAction::None: break;
  }
  const Kind kind = s.state.kind;
  // The default rule is no button at all: while updates are off there is nothing to check.
  if (kind == Kind::Off) return {};
  const bool running =
      kind == Kind::Checking || kind == Kind::Downloading || kind == Kind::Verifying || kind == Kind::Installing;
  // During a run the button stays visible but disabled, and only a check shows it as loading.
  return {UpdateButton::CheckForUpdates, !running, kind == Kind::Checking};
}

std::shared_ptr<UpdateStatusSource> updates_off() {
  return std::make_shared<UpdatesOff>();
}

}  // namespace korvane::update

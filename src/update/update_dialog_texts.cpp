/*
 * Builds the dialog's strings and picks its action from one snapshot, keeping no state of its own.
 * Progress and problem exclude each other: while the state is Downloading or Verifying only the
 * progress function answers, otherwise only the problem function may. The action is chosen by the
 * first condition that fits, and update_button in update_status.cpp builds on the same choice.
 */
#include "update/update_dialog_texts.h"

#include "i18n/lookup.h"
#include "update/update_error.h"

namespace korvane::update {
namespace {

using Kind = UpdateState::Kind;

std::string text(std::string_view key, const i18n::Args& args = {}) {
  return i18n::fill_placeholders(update_text(key), args);
}

// The date part of an RFC 3339 time, when its first 10 bytes end on a character's edge.
std::optional<std::string> release_day(const std::optional<std::string>& published) {
  if (!published || published->size() < 10) return std::nullopt;
  // A byte of the form 10xxxxxx at index 10 continues a UTF-8 character, so a cut there would
  // split it. In "2026-12-27T08:00:00Z" that byte is "T", and the result is "2026-12-27".
  if (published->size() > 10 && (static_cast<unsigned char>((*published)[10]) & 0xC0) == 0x80) return std::nullopt;
  return published->substr(0, 10);
}

}  // namespace

std::string update_dialog_title(const UpdateStatusSnapshot& s) {
  if (auto version = offered_update_version(s)) return "Korvane " + *version;
  return text("update.dialog.title");
}

std::string update_dialog_versions(const UpdateStatusSnapshot& s) {
  // The time belongs to the release, so a manual version alone shows no day.
  const auto day = s.release ? release_day(s.published_at) : std::nullopt;
  if (day) return text("update.dialog.versions_released", {{"current", s.running_version}, {"day", *day}});
  return text("update.dialog.current_version", {{"current", s.running_version}});
}

std::optional<UpdateDialogProgress> update_dialog_progress(const UpdateStatusSnapshot& s) {
  if (s.state.kind == Kind::Verifying) return UpdateDialogProgress{text("update.dialog.verifying"), 100};
  if (s.state.kind != Kind::Downloading) return std::nullopt;
  const std::uint64_t percent = download_percent(s.state);
  const std::string number = std::to_string(percent);
  return UpdateDialogProgress{text("update.dialog.downloading", {{"percent", number}}), percent};
}

std::optional<std::string> update_dialog_problem(const UpdateStatusSnapshot& s) {
  if (s.state.kind == Kind::Failed) {
    const std::string_view key = s.state.stage == UpdateStage::Check      ? "update.dialog.check_failed"
                                 : s.state.stage == UpdateStage::Download ? "update.dialog.download_failed"
                                                                          : "update.dialog.install_failed";
    return text(key, {{"error", s.state.error}});
  }
  if (s.state.kind == Kind::Downloading || s.state.kind == Kind::Verifying) return std::nullopt;
  if (s.manual) return text("update.dialog.manual");
  return s.unsupported;
}

UpdateDialogAction update_dialog_action(const UpdateStatusSnapshot& s) {
  // Ready comes first, so a prepared update offers the restart even when a manual or unsupported
  // note is set.
  if (s.state.kind == Kind::Ready) return UpdateDialogAction::Restart;
  if (s.manual || (s.release && s.unsupported)) return UpdateDialogAction::OpenDownloadPage;
  if (!s.release) return UpdateDialogAction::None;
  if (s.state.kind == Kind::Available) return UpdateDialogAction::Download;
  // A failed check is left out: what has to be repeated then is the check, not a download.
  if (s.state.kind == Kind::Failed && s.state.stage != UpdateStage::Check) return UpdateDialogAction::Retry;
  return UpdateDialogAction::None;
}

}  // namespace korvane::update

#include "update/update_status.h"

#include <algorithm>

namespace korvane::update {
namespace {

using Kind = UpdateState::Kind;

std::string version_of(const UpdateStatusSnapshot& s) {
  if (s.release) return *s.release;
  return s.manual.value_or(std::string());
}

std::string percent_of(const UpdateState& state) {
  if (state.total == 0) return "100";
  // In long double: done × 100 may not fit 64 bits.
  const long double done = static_cast<long double>(std::min(state.done, state.total));
  return std::to_string(static_cast<std::uint64_t>(done * 100 / static_cast<long double>(state.total)));
}

class UpdatesOff : public UpdateStatusSource {
 public:
  UpdateStatusSnapshot snapshot() const override { return {}; }
  std::uint64_t observe(std::function<void()>) override { return 0; }
  void unobserve(std::uint64_t) override {}
};

}  // namespace

StatusText update_status_text(const UpdateStatusSnapshot& s) {
  const std::string reason = s.unsupported.value_or(std::string());
  const std::string version = version_of(s);
  switch (s.state.kind) {
    case Kind::Off:
      if (s.unsupported) return {"update.status.unsupported", {{"reason", reason}}};
      return {"update.status.off", {}};
    case Kind::Idle: return {"update.status.idle", {}};
    case Kind::Checking: return {"update.status.checking", {}};
    case Kind::UpToDate: return {"update.status.up_to_date", {}};
    case Kind::Available:
      if (s.manual) return {"update.status.available_manual", {{"version", version}}, StatusTone::Warning};
      if (s.unsupported)
        return {"update.status.available_unsupported", {{"version", version}, {"reason", reason}}, StatusTone::Warning};
      return {"update.status.available", {{"version", version}}};
    case Kind::Downloading:
      return {"update.status.downloading", {{"version", version}, {"percent", percent_of(s.state)}}};
    case Kind::Verifying: return {"update.status.verifying", {{"version", version}}};
    case Kind::Ready: return {"update.status.ready", {{"version", version}}};
    case Kind::Installing: return {"update.status.installing", {{"version", version}}};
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
  const Kind kind = s.state.kind;
  if (kind == Kind::Ready) return {UpdateButton::ShowUpdate};
  if (s.manual || (s.release && s.unsupported)) return {UpdateButton::OpenDownloadPage};
  if (s.release && !s.unsupported) {
    if (kind == Kind::Available) return {UpdateButton::DownloadUpdate};
    if (kind == Kind::Failed && s.state.stage != UpdateStage::Check) return {UpdateButton::RetryDownload};
  }
  if (kind == Kind::Off) return {};
  const bool running =
      kind == Kind::Checking || kind == Kind::Downloading || kind == Kind::Verifying || kind == Kind::Installing;
  return {UpdateButton::CheckForUpdates, !running, kind == Kind::Checking};
}

std::shared_ptr<UpdateStatusSource> updates_off() {
  return std::make_shared<UpdatesOff>();
}

}  // namespace korvane::update

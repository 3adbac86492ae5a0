// The status line and the one button of every updater state, as one table.
#include "update/update_status.h"

#include <gtest/gtest.h>

#include "update/build_info.h"

namespace korvane::update {
namespace {

using Kind = UpdateState::Kind;
using Args = std::vector<std::pair<std::string_view, std::string>>;

UpdateStatusSnapshot snap(Kind kind, std::optional<std::string> release = std::nullopt,
                          std::optional<std::string> manual = std::nullopt,
                          std::optional<std::string> unsupported = std::nullopt) {
  UpdateStatusSnapshot s;
  s.state.kind = kind;
  s.release = std::move(release);
  s.manual = std::move(manual);
  s.unsupported = std::move(unsupported);
  return s;
}

UpdateStatusSnapshot downloading(std::uint64_t done, std::uint64_t total) {
  auto s = snap(Kind::Downloading, "2.0.0");
  s.state.done = done;
  s.state.total = total;
  return s;
}

UpdateStatusSnapshot failed(UpdateStage stage, std::optional<std::string> release) {
  auto s = snap(Kind::Failed, std::move(release));
  s.state.stage = stage;
  s.state.error = "timed out";
  return s;
}

TEST(UpdateStatus, EveryStateHasItsTextToneAndButton) {
  const std::string why = "This copy was installed by the package manager";
  struct Case {
    const char* name;
    UpdateStatusSnapshot snapshot;
    std::string_view key;
    Args args;
    StatusTone tone;
    UpdateButtonRule button;
  };
  const UpdateButtonRule check{UpdateButton::CheckForUpdates, true, false};
  const UpdateButtonRule check_busy{UpdateButton::CheckForUpdates, false, false};
  const Case cases[] = {
      {"off", snap(Kind::Off), "update.status.off", {}, StatusTone::Neutral, {}},
      {"off, unsupported",
       snap(Kind::Off, {}, {}, why),
       "update.status.unsupported",
       {{"reason", why}},
       StatusTone::Neutral,
       {}},
      {"idle", snap(Kind::Idle), "update.status.idle", {}, StatusTone::Neutral, check},
      {"checking",
       snap(Kind::Checking),
       "update.status.checking",
       {},
       StatusTone::Neutral,
       {UpdateButton::CheckForUpdates, false, true}},
      {"up to date", snap(Kind::UpToDate), "update.status.up_to_date", {}, StatusTone::Neutral, check},
      {"available",
       snap(Kind::Available, "2.0.0"),
       "update.status.available",
       {{"version", "2.0.0"}},
       StatusTone::Neutral,
       {UpdateButton::DownloadUpdate}},
      {"available, unsupported",
       snap(Kind::Available, "2.0.0", {}, why),
       "update.status.available_unsupported",
       {{"version", "2.0.0"}, {"reason", why}},
       StatusTone::Warning,
       {UpdateButton::OpenDownloadPage}},
      {"available, manual",
       snap(Kind::Available, {}, "2.1.0"),
       "update.status.available_manual",
       {{"version", "2.1.0"}},
       StatusTone::Warning,
       {UpdateButton::OpenDownloadPage}},
      {"downloading half",
       downloading(1500, 3000),
       "update.status.downloading",
       {{"version", "2.0.0"}, {"percent", "50"}},
       StatusTone::Neutral,
       check_busy},
      {"downloading, no total",
       downloading(10, 0),
       "update.status.downloading",
       {{"version", "2.0.0"}, {"percent", "100"}},
       StatusTone::Neutral,
       check_busy},
      {"downloading past the total",
       downloading(4000, 3000),
       "update.status.downloading",
       {{"version", "2.0.0"}, {"percent", "100"}},
       StatusTone::Neutral,
       check_busy},
      {"verifying",
       snap(Kind::Verifying, "2.0.0"),
       "update.status.verifying",
       {{"version", "2.0.0"}},
       StatusTone::Neutral,
       check_busy},
      {"ready",
       snap(Kind::Ready, "2.0.0"),
       "update.status.ready",
       {{"version", "2.0.0"}},
       StatusTone::Neutral,
       {UpdateButton::ShowUpdate}},
      {"installing",
       snap(Kind::Installing, "2.0.0"),
       "update.status.installing",
       {{"version", "2.0.0"}},
       StatusTone::Neutral,
       check_busy},
      {"check failed",
       failed(UpdateStage::Check, std::nullopt),
       "update.status.check_failed",
       {{"error", "timed out"}},
       StatusTone::Error,
       check},
      {"download failed",
       failed(UpdateStage::Download, "2.0.0"),
       "update.status.download_failed",
       {{"version", "2.0.0"}, {"error", "timed out"}},
       StatusTone::Error,
       {UpdateButton::RetryDownload}},
      {"install failed",
       failed(UpdateStage::Install, "2.0.0"),
       "update.status.install_failed",
       {{"version", "2.0.0"}, {"error", "timed out"}},
       StatusTone::Error,
       {UpdateButton::RetryDownload}},
      {"failed with no release",
       failed(UpdateStage::Download, std::nullopt),
       "update.status.download_failed",
       {{"version", ""}, {"error", "timed out"}},
       StatusTone::Error,
       check},
  };
  for (const auto& c : cases) {
    const StatusText text = update_status_text(c.snapshot);
    EXPECT_EQ(text.key, c.key) << c.name;
    EXPECT_EQ(text.args, c.args) << c.name;
    EXPECT_EQ(text.tone, c.tone) << c.name;
    const UpdateButtonRule button = update_button(c.snapshot);
    EXPECT_EQ(button.button, c.button.button) << c.name;
    EXPECT_EQ(button.enabled, c.button.enabled) << c.name;
    EXPECT_EQ(button.loading, c.button.loading) << c.name;
  }
  EXPECT_EQ(update_status_text(updates_off()->snapshot()).key, "update.status.off") << "the stand-in is off";
  EXPECT_EQ(update_button(updates_off()->snapshot()).button, UpdateButton::None);
}

TEST(UpdateStatus, TheBuildLineShortensTheCommit) {
  EXPECT_EQ(build_label({"1.2.3", "0123456789abcdef", "2026-12-27"}), "0123456 · 2026-12-27");
  EXPECT_EQ(build_label({"1.2.3", "unknown", "2026-12-27"}), "unknown · 2026-12-27");
  EXPECT_FALSE(build_info().version.empty());
  EXPECT_EQ(build_info().date.size(), 10u);
}

}  // namespace
}  // namespace korvane::update

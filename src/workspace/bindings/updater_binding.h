#pragma once

// The window's side of the updater: the settings it follows, the badge it feeds, the
// word on the last run's install and what a restart would cost. Made with the window,
// which it tells the running copy as the start-up found it; at the start-up's end it
// starts the schedule.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "settings/store.h"
#include "update/qt/updater.h"
#include "update/restart_note.h"
#include "workspace/shell/window_services.h"

namespace korvane::workspace {

class Workspace;

class UpdaterBinding final : public WindowService {
 public:
  explicit UpdaterBinding(Workspace& workspace);
  ~UpdaterBinding() override;
  UpdaterBinding(const UpdaterBinding&) = delete;
  UpdaterBinding& operator=(const UpdaterBinding&) = delete;

  const std::shared_ptr<update::Updater>& updater() const { return updater_; }
  // The word on the last run's install, then the schedule.
  void start_up_ended() override { updater_->start(); }

 private:
  // The running copy as the start-up found it.
  void configure(const std::filesystem::path& updates_dir, std::optional<std::filesystem::path> portable_root);

  Workspace& workspace_;
  std::shared_ptr<update::Updater> updater_;
  settings::SettingsStore::Subscription settings_watch_ = 0;
  std::uint64_t observer_ = 0;
};

// The table's row.
std::unique_ptr<WindowService> make_updater_binding(Workspace& workspace, const StartUpParts& parts);

// The window's updater; none before the window made it.
std::shared_ptr<update::Updater> updater_of(const Workspace& workspace);
// What a restart to update would close, stop and lose now.
update::RestartCounts restart_counts_of(const Workspace& workspace);

}  // namespace korvane::workspace

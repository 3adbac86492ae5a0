// The window's side of the updater: the settings it follows, the badge it feeds, the word
// on the last run's install, and what a restart would close.
#include "workspace/shell/workspace.h"

#include <QTimer>
#include <cstdlib>

#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "update/qt/updater.h"
#include "workspace/tabs/editor_tabs.h"

namespace korvane::workspace {
namespace {

update::UpdateChannel channel_of(settings::UpdateChannel channel) {
  return channel == settings::UpdateChannel::Beta ? update::UpdateChannel::Beta : update::UpdateChannel::Stable;
}

bool running(terminal::TerminalView& view) {
  return view.engine().lifecycle().state == terminal::LifecycleState::Running;
}

shared::Notification previous_update_notice(const update::PreviousUpdate& previous) {
  const std::string from = update::to_string(previous.from);
  const std::string to = update::to_string(previous.to);
  shared::Notification n;
  n.id = "previous-update";
  if (previous.succeeded) {
    n.kind = shared::NotificationKind::Success;
    n.title = i18n::localize("workspace.update.done_title");
    n.message = i18n::localize("workspace.update.done", {{"version", to}});
  } else {
    n.kind = shared::NotificationKind::Warning;
    n.title = i18n::localize("workspace.update.failed_title");
    n.message = i18n::localize("workspace.update.failed", {{"to", to}, {"from", from}});
  }
  return n;
}

}  // namespace

void Workspace::build_updater() {
  updater_ = update::Updater::create();
  // Automatic first: a channel switch then checks only when it may.
  auto follow = [this] {
    const auto s = settings::settings_snapshot(*parts_.settings);
    updater_->set_automatic_updates(s->update.automatic);
    updater_->set_update_channel(channel_of(s->update.channel));
  };
  follow();
  update_watch_ = parts_.settings->observe(follow);
  updater_->observe([this] { chrome_->refresh_later(); });
  updater_->on_previous_update = [this](const update::PreviousUpdate& previous) {
    QTimer::singleShot(
        0, this, [this, notice = previous_update_notice(previous)] { shared::push_notification(window(), notice); });
  };
  chrome_->set_update_badge([this]() -> std::optional<UpdateBadge> {
    auto badge = update::update_badge(updater_->snapshot());
    if (!badge) return std::nullopt;
    return UpdateBadge{QString::fromStdString(badge->text), badge->is_error};
  });
}

void Workspace::configure_updater(const std::filesystem::path& updates_dir,
                                  std::optional<std::filesystem::path> portable_root) {
  std::optional<std::filesystem::path> appimage;
  if (const char* path = std::getenv("APPIMAGE"); path && *path) appimage = path;
  updater_->configure(update::current_updater_build({updates_dir, std::move(portable_root), std::move(appimage)}));
}

void Workspace::start_updater() {
  updater_->start();
}

update::RestartCounts Workspace::restart_counts() const {
  update::RestartCounts c;
  for (const auto& [key, panel] : dock_tabs_->terminals().remotes()) c.remote_terminals += running(panel->view());
  for (const auto& [key, panel] : dock_tabs_->terminals().locals()) c.local_terminals += running(panel->view());
  for (const auto& [id, panel] : explorers_->panels()) {
    if (panel->files_tool()) continue;
    c.sftp_tabs += panel->connection_state() == ExplorerConnection::Connected;
    c.transfers += panel->has_unfinished_transfers();
  }
  if (forwards_) c.forwards = forwards_->active_count();
  c.unsaved_files = unsaved_files_everywhere(*this).size();
  return c;
}

}  // namespace korvane::workspace

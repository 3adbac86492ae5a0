/*
 * Connects the updater to the window: settings go in, and the badge and the word on the previous
 * update come out. The constructor applies the settings, registers the callbacks and then
 * describes the running build; the schedule starts only in `start_up_ended`. The updater is shared
 * and may outlive the binding, so the destructor detaches each callback. Apart from that,
 * `restart_counts_of` tallies the window's live work straight from the workspace.
 */
#include "workspace/bindings/updater_binding.h"

#include <QTimer>
#include <cstdlib>
#include <string>

#include "app/startup/data_dir.h"
#include "app/startup/data_folder.h"
#include "forward/manager.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/shell/workspace.h"
#include "workspace/shell/editor_tabs.h"
#include "workspace/tabs/explorer_panel.h"
#include "workspace/tabs/explorers.h"
#include "workspace/tabs/terminal_tabs.h"

namespace korvane::workspace {
namespace {

// Any value other than Beta becomes Stable, so a channel added to the settings needs a case here.
update::UpdateChannel channel_of(settings::UpdateChannel channel) {
  return channel == settings::UpdateChannel::Beta ? update::UpdateChannel::Beta : update::UpdateChannel::Stable;
}

// A success names only the version reached; a failure names both, the one tried and the one it
// started from.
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

bool running(terminal::TerminalView& view) {
  return view.engine().lifecycle().state == terminal::LifecycleState::Running;
}

}  // namespace

UpdaterBinding::UpdaterBinding(Workspace& workspace) : workspace_(workspace), updater_(update::Updater::create()) {
  // Set automatic updates before the channel: switching the channel starts a check only
  // when automatic checks are allowed, so the switch must see the new setting.
  auto follow = [this] {
    // One snapshot serves both calls, so the two values come from the same state of the settings.
    const auto s = settings::settings_snapshot(*workspace_.settings());
    updater_->set_automatic_updates(s->update.automatic);
    updater_->set_update_channel(channel_of(s->update.channel));
  };
  // Applies the settings as they stand now; the observer registered next takes care of later
  // changes.
  follow();
  settings_watch_ = workspace_.settings()->observe(follow);
  observer_ = updater_->observe([this] { workspace_.chrome().refresh_later(); });
  updater_->on_previous_update = [this](const update::PreviousUpdate& previous) {
    // The zero timer puts the notice off until the event loop runs. The notice is built now and
    // captured by value, because `previous` is only a reference. The lambda uses the workspace and
    // not `this`, so the binding may go first, and with the workspace as the timer's context the
    // call is dropped if the workspace is destroyed.
    QTimer::singleShot(0, &workspace_, [&w = workspace_, notice = previous_update_notice(previous)] {
      shared::push_notification(w.window(), notice);
    });
  };
  // The raw pointer does not keep the updater alive. It stays valid because the destructor clears
  // this callback before `updater_` is released.
  workspace_.chrome().set_update_badge([updater = updater_.get()]() -> std::optional<UpdateBadge> {
    auto badge = update::update_badge(updater->snapshot());
    if (!badge) return std::nullopt;
    return UpdateBadge{QString::fromStdString(badge->text), badge->is_error};
  });
  // Before the usage analytics start: their properties name the install kind.
  configure(startup::updates_dir(), startup::portable_root());
}

UpdaterBinding::~UpdaterBinding() {
  workspace_.settings()->unobserve(settings_watch_);
  updater_->unobserve(observer_);
  updater_->on_previous_update = nullptr;
  workspace_.chrome().set_update_badge(nullptr);
}

void UpdaterBinding::configure(const std::filesystem::path& updates_dir,
                               std::optional<std::filesystem::path> portable_root) {
  std::optional<std::filesystem::path> appimage;
  // An AppImage's runtime sets this variable to the path of the image. An empty value counts as
  // unset, so `appimage` then stays without a value.
  if (const char* path = std::getenv("APPIMAGE"); path && *path) appimage = path;
  updater_->configure(update::current_updater_build({updates_dir, std::move(portable_root), std::move(appimage)}));
}

std::unique_ptr<WindowService> make_updater_binding(Workspace& workspace, const StartUpParts&) {
  return std::make_unique<UpdaterBinding>(workspace);
}

std::shared_ptr<update::Updater> updater_of(const Workspace& workspace) {
  const auto* binding = workspace.service<UpdaterBinding>();
  return binding ? binding->updater() : nullptr;
}

// Counts at the moment of the call and keeps nothing, so ask again before showing the numbers
// later. A comparison adds 0 or 1: two remote panels with one running give `remote_terminals` 1.
update::RestartCounts restart_counts_of(const Workspace& workspace) {
  update::RestartCounts c;
  const TerminalTabs& terminals = workspace.terminals();
  for (const auto& [key, panel] : terminals.remotes()) c.remote_terminals += running(panel->view());
  for (const auto& [key, panel] : terminals.locals()) c.local_terminals += running(panel->view());
  for (const auto& [id, panel] : workspace.explorers().panels()) {
    // Skips these panels for both the connection count and the transfer count.
    if (panel->files_tool()) continue;
    c.sftp_tabs += panel->connection_state() == ExplorerConnection::Connected;
    c.transfers += panel->has_unfinished_transfers();
  }
  // The forward manager may be absent; the count then keeps its initial value.
  if (const forward::ForwardManager* forwards = workspace.forwards()) c.forwards = forwards->active_count();
  c.unsaved_files = unsaved_files_everywhere(workspace).size();
  return c;
}

}  // namespace korvane::workspace

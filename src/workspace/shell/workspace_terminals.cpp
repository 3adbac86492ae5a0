// The sessions of the terminal tabs: the commands on them and the workspace's reactions
// to what they report (input for broadcast, connection questions, notices, closing).
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/tabs/remote_host.h"
#include "workspace/shell/workspace.h"
#include "workspace/shell/editor_tabs.h"

#include <QApplication>

#include "analytics/usage.h"
#include "app/actions/action.h"
#include "app/actions/main_window.h"
#include "terminal/qt/find_bar.h"
#include "terminal/remote_directory.h"
#include "hosts/data/moves.h"
#include "hosts/data/store_ops.h"
#include "hosts/data/temporary_hosts.h"
#include "hosts/model/records.h"
#include "workspace/chrome/tool_sidebar.h"
#include "host_store/store.h"
#include "i18n/i18n.h"
#include "workspace/dock/tab_group.h"
#include "settings/store.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "ssh/auth/secret.h"
#include "ssh_terminal/worker.h"
#include "ui/keymap/action_dispatch.h"
#include "shared/input.h"
#include "workspace/chrome/compose_pane.h"
#include "workspace/dock/dock_area.h"
#include "workspace/services/transport_providers.h"
#include "workspace/shell/folder_follow_links.h"
#include "workspace/shell/usage_count.h"
#include "workspace/tabs/broadcast.h"
#include "workspace/tabs/explorer_tab.h"

namespace korvane::workspace {
namespace {

// The number comes from the engine event and is cast straight to NoticeKind, so the range is
// checked first: 2 still becomes a notice, while 3 gives nullopt and the Notify event is dropped
// without a message.
std::optional<TerminalNotice> notice_of(const terminal::engine_event::Notify& n) {
  if (n.kind > 2) return std::nullopt;
  return TerminalNotice{NoticeKind(n.kind), n.title, n.body};
}

}  // namespace

// The reactions shared by remote and local terminal tabs.
struct TabEventReactions {
  // A remote tab hands over what was dropped while its upload waits: the files go by ZMODEM.
  // Folders cannot go that way: a drop of nothing else says so, as does an upload that
  // refuses the files; only an upload that took them counts.
  static void on_files_dropped(Workspace& w, app::TabRef tab, const terminal::view_event::FilesDropped& dropped) {
    // A tab without a view has nothing to upload through, so the drop is ignored without a
    // warning.
    auto* view = w.dock_tabs().terminals().view(tab);
    if (!view) return;
    const auto warn = [&](QString text) {
      shared::Notification n;
      n.kind = shared::NotificationKind::Warning;
      n.message = std::move(text);
      shared::push_notification(&w, std::move(n));
    };
    auto files = terminal::TerminalView::zmodem_files_of(dropped.paths);
    if (files.empty()) return warn(i18n::localize("workspace.zmodem.files_only"));
    // On refusal the error text becomes the warning and the function returns, so the usage count
    // below is not reached.
    if (auto taken = view->upload_zmodem_files(std::move(files)); !taken) return warn(taken.error());
    count_usage(w, analytics::UsageCounter::ZmodemUpload);
  }

  // Sorts one event of a terminal view. The view's own events (typing, drops, ZMODEM choices,
  // find) are tested first and each returns; what is left must be a TerminalUiEvent, whose engine
  // events are handled below. Types without a branch are ignored. For local tabs host_id is 0, so
  // every branch that uses it checks for a remote tab first.
  static void on_view_event(Workspace& w, app::TabRef tab, hosts::Id host_id, const terminal::TerminalViewEvent& e) {
    if (const auto* input = std::get_if<terminal::view_event::Input>(&e)) {
      w.broadcast_->repeat_input(tab, *input);
      return;
    }
    if (const auto* dropped = std::get_if<terminal::view_event::FilesDropped>(&e))
      return on_files_dropped(w, tab, *dropped);
    if (const auto* chosen = std::get_if<terminal::view_event::ZmodemChosen>(&e))
      return count_usage(
          w, chosen->download ? analytics::UsageCounter::ZmodemDownload : analytics::UsageCounter::ZmodemUpload);
    if (std::holds_alternative<terminal::view_event::FindOpened>(e))
      return count_usage(w, analytics::UsageCounter::Find);
    const auto* ui_event = std::get_if<terminal::TerminalUiEvent>(&e);
    if (!ui_event) return;
    using namespace terminal::engine_event;
    // Marks, the Files tool and the sidebar are updated for both kinds of tab. Marking the host
    // and starting the probe are for remote tabs, since a local one has no host.
    if (std::holds_alternative<Connected>(*ui_event)) {
      if (tab.kind == app::TabKind::RemoteTerminal) w.note_host_connected(host_id, false);
      w.broadcast_->update_marks();
      w.reconnect_files_tool(tab);
      w.chrome_->tool_sidebar()->terminal_connected(tab);
      if (tab.kind == app::TabKind::RemoteTerminal) w.follow_->ensure_probe(tab.id);
    } else if (const auto* prompt = std::get_if<Prompt>(ui_event)) {
      if (tab.kind != app::TabKind::RemoteTerminal) return;
      auto* panel = w.terminal_panel(tab.id);
      if (!panel) return;
      QueuedQuestion q;
      // The same key, source plus tab id plus 0, is built again wherever a terminal's question is
      // cancelled: on removal, on reconnect and when legacy algorithms are allowed. If the parts
      // differ here, those calls no longer find this question.
      q.key = {ConnectionSource::Terminal, tab.id, 0};
      q.host_id = host_id;
      q.question = prompt->prompt;
      // The answer may come long after the panel has gone, so the reply holds the engine's command
      // handle and the prompt's id instead of the panel pointer. The id tells the engine which
      // prompt is being answered.
      q.reply = [handle = panel->view().engine().command_handle(), id = prompt->id](terminal::QuestionAnswer answer) {
        handle->send(terminal::command::PromptAnswer{id, std::move(answer)});
      };
      w.questions_->queue(std::move(q));
    } else if (const auto* os = std::get_if<OsDetected>(ui_event)) {
      if (tab.kind == app::TabKind::RemoteTerminal && w.parts_.hosts)
        w.parts_.hosts->update([&](hosts::HostData& d) { hosts::set_host_os(d, host_id, hosts::OsKind(os->kind)); });
    } else if (std::holds_alternative<LegacyAlgorithmsNeeded>(*ui_event)) {
      if (tab.kind == app::TabKind::RemoteTerminal) w.show_legacy_algorithms_notice(tab.id);
    } else if (const auto* moved = std::get_if<DirectoryChanged>(ui_event)) {
      if (tab.kind == app::TabKind::RemoteTerminal) w.follow_->on_location(tab.id, moved->location);
    } else if (const auto* notify = std::get_if<Notify>(ui_event)) {
      if (auto notice = notice_of(*notify)) w.show_terminal_notice(tab, *notice);
    }
  }
};

void Workspace::note_host_connected(hosts::Id host, bool sftp) {
  // The sftp flag matters to the usage count alone; the host is marked as connected in the same
  // way for both kinds of connection.
  count_connection_usage(*this, host, sftp);
  if (parts_.hosts) parts_.hosts->update([&](hosts::HostData& d) { hosts::mark_host_connected(d, host); });
}

void Workspace::on_remote_tab_event(const terminal::RemoteTabEvent& event) {
  TabEventReactions::on_view_event(*this, {app::TabKind::RemoteTerminal, event.tab_id},
                                   static_cast<hosts::Id>(event.host_id), event.event);
}

void Workspace::on_local_tab_event(const terminal::LocalTabEvent& event) {
  // The folder report is handled here because it concerns local tabs alone. The event still goes
  // on to the shared reactions afterwards, where WorkingDirectory matches no branch.
  if (const auto* ui = std::get_if<terminal::TerminalUiEvent>(&event.event))
    if (const auto* folder = std::get_if<terminal::engine_event::WorkingDirectory>(ui)) {
      saved_->remember_directory(event.tab_id, folder->path);
      // Its Files tool shows the shell's folder.
      if (const auto id = explorers_->of_terminal({app::TabKind::LocalTerminal, event.tab_id}))
        if (auto* files = dynamic_cast<ExplorerTab*>(explorers_->panel(*id)))
          files->view().follow_directory(folder->path);
    }
  TabEventReactions::on_view_event(*this, {app::TabKind::LocalTerminal, event.tab_id}, 0, event.event);
}

void Workspace::on_tab_activated(app::TabRef tab) {
  // Remembers the last saved local tab that was in front. Activating a remote tab, or a local one
  // that is not saved, leaves the earlier value in place.
  if (tab.kind == app::TabKind::LocalTerminal && saved_->saved_of_tab(tab.id)) front_saved_tab_ = tab.id;
  chrome_->refresh_tool_panels();
  keep_open_tabs();
}

void Workspace::close_tab(std::uint64_t key, bool ask) {
  // A terminal asks first only about the unsaved files and transfers of its Files
  // explorer, which closes with it.
  if (const auto attached = explorers_->of_terminal({app::TabKind::RemoteTerminal, key}))
    if (ask_before_closing_explorer(*this, *attached, ask)) return;
  close_terminal(key);
}

void Workspace::close_local_tab(std::uint64_t key, bool ask) {
  if (const auto attached = explorers_->of_terminal({app::TabKind::LocalTerminal, key}))
    if (ask_before_closing_explorer(*this, *attached, ask)) return;
  close_local_terminal(key);
}

// Clears what the workspace keeps per terminal. The pending question, typed secrets, transport
// factory and folder following exist for remote tabs under the tab id. The temporary host is
// looked at last, once the tab's own state is gone, and goes only if no other tab uses it.
void Workspace::on_terminal_removed(app::TabRef tab, hosts::Id host_id) {
  if (tab.kind == app::TabKind::RemoteTerminal) {
    questions_->cancel({ConnectionSource::Terminal, tab.id, 0});
    typed_secrets_.erase(tab.id);
    factories_.erase(tab.id);
    follow_->forget(tab.id);
  }
  broadcast_->update_marks();
  dock_tabs_->forget_active(tab);
  chrome_->refresh_tool_panels();
  chrome_->tool_sidebar()->forget_terminal(tab);
  keep_open_tabs();
  if (tab.kind == app::TabKind::RemoteTerminal) forget_closed_temporary_host(host_id);
}

void Workspace::duplicate_terminal_tab(std::uint64_t key) {
  auto* source = terminal_panel(key);
  if (!source) return;
  TerminalLaunch launch;
  std::vector<std::string> taken;
  // Names of all remote tabs are collected, the source's own included, so the copy's title is
  // chosen against every name in use.
  for (const auto& [k, panel] : dock_tabs_->terminals().remotes()) taken.push_back(panel->tab_name().toStdString());
  launch.custom_title = QString::fromStdString(duplicate_tab_name(source->tab_name().toStdString(), taken));
  // The new tab gets its own copy of the typed secrets, not a share of the source's cache. An
  // entry can be missing or hold a null pointer, so both are checked.
  if (auto it = typed_secrets_.find(key); it != typed_secrets_.end() && it->second)
    launch.typed = ssh::copy_typed_secrets(*it->second);
  if (source->host().protocol == shared::HostProtocol::Ssh)
    if (const auto& location = source->view().engine().shell_location()) {
      // The folder is handed over only if it can be quoted for the remote shell. Otherwise
      // launch.directory stays unset and the tab still opens, with the error notice shown.
      if (terminal::quote_remote_path(location->path)) {
        launch.directory = location->path;
      } else {
        // The new tab starts where the login leaves it, and says so.
        shared::Notification n;
        n.kind = shared::NotificationKind::Error;
        n.message = i18n::localize("terminal.remote.restore_directory_failed",
                                   {{"error", i18n::localize("terminal.remote.directory_unquotable").toStdString()}});
        shared::push_notification(this, std::move(n));
      }
    }
  // Opens in the source's tab group, and takes the host by id, so the tab is made from the host
  // record and not from the source panel's copy.
  open_terminal_tab(static_cast<hosts::Id>(source->host().id), dock_->group_of(source), std::move(launch));
}

void Workspace::reconnect_terminal_tab(std::uint64_t key) {
  // A question left from the previous attempt would answer a connection that is being replaced, so
  // it is withdrawn before the new attempt starts.
  questions_->cancel({ConnectionSource::Terminal, key, 0});
  auto* panel = terminal_panel(key);
  if (!panel) return;
  // Must come before reconnect(), so that the new connection is made with the refreshed factory.
  take_latest_host_settings(key);
  panel->reconnect();
}

void Workspace::take_latest_host_settings(std::uint64_t key) {
  auto* panel = terminal_panel(key);
  const hosts::Host* host = panel ? parts_.hosts->find_host(static_cast<hosts::Id>(panel->host().id)) : nullptr;
  // With the panel closed or the host no longer in the store, nothing is changed: the tab keeps
  // its host copy and its factory and can still reconnect with them.
  if (!host) return;
  // The copy goes with the factory: the tab's menus, title and typing follow what it connects by.
  panel->set_host(remote_host_of(*host));
  // The cache in typed_secrets_ is shared with the factory, and the same one is passed again on
  // each refresh, so secrets typed for this tab outlive a change of factory. It is created on
  // first use.
  auto typed = typed_secrets_[key];
  if (!typed) typed = typed_secrets_[key] = std::make_shared<ssh::TypedSecretCache>();
  auto factory = host_transport_factory(parts_.providers, parts_.hosts->data(), *host, typed);
  if (!factory) return;
  // The map and the engine hold the same factory object. allow_legacy_algorithms_and_reconnect
  // relies on this: it changes the object found in factories_ and the engine connects with that
  // change.
  factories_[key] = factory;
  panel->view().engine().set_factory(std::move(factory));
}

bool Workspace::can_find_in_front_terminal() const {
  const auto active = dock_tabs_->active();
  auto* view = active ? dock_tabs_->terminals().view(*active) : nullptr;
  // A view whose find bar was not created or is hidden counts as having nothing to step through.
  return view && view->find_bar() && view->find_bar()->isVisible();
}

bool Workspace::can_scroll_front_terminal() const {
  const auto active = dock_tabs_->active();
  auto* view = active ? dock_tabs_->terminals().view(*active) : nullptr;
  return view && view->engine().shows_main_screen();
}

bool Workspace::find_in_front_terminal(bool forward) {
  if (!can_find_in_front_terminal()) return false;
  // Both dereferences rest on the check above, which has just found an active tab with a view.
  dock_tabs_->terminals().view(*dock_tabs_->active())->step_find_match(forward);
  return true;
}

bool Workspace::scroll_front_terminal_page(bool up) {
  if (!can_scroll_front_terminal()) return false;
  // Even after the check passes the view has the last word: its own result is returned.
  return dock_tabs_->terminals().view(*dock_tabs_->active())->scroll_terminal_page(up);
}

void Workspace::close_any_tab(app::TabRef tab) {
  switch (tab.kind) {
    case app::TabKind::RemoteTerminal: close_tab(tab.id, true); break;
    case app::TabKind::LocalTerminal: close_local_tab(tab.id, true); break;
    case app::TabKind::Sftp:
      // Unfinished transfers or unsaved editors ask first (and it stays while another
      // dialog is open).
      if (ask_before_closing_explorer(*this, tab.id)) break;
      explorers_->remove_tab(tab.id);
      break;
    case app::TabKind::Settings: dock_tabs_->close_panel(tab); break;
    // Changes are asked about first, never dropped.
    case app::TabKind::Editor: close_editor_with_confirmation(*this, tab.id); break;
  }
}

void Workspace::restore_workspace_focus() {
  // Refreshed first, because the next line decides by whether the pane is visible. A hidden pane
  // must not take the focus from the active tab.
  refresh_compose_pane();
  if (compose_ && compose_->isVisible()) return compose_->input()->setFocus();
  dock_tabs_->focus_active();
}

void Workspace::forget_closed_temporary_host(hosts::Id host_id) {
  if (!parts_.hosts || !parts_.hosts->data().is_temporary_host(host_id)) return;
  // With two tabs on one temporary host, closing the first stops here and closing the second
  // removes the host.
  if (dock_tabs_->host_has_tabs(host_id)) return;
  // Questions name the host by id, so those still waiting are withdrawn before its record
  // disappears.
  questions_->cancel_host(host_id);
  parts_.hosts->update([&](hosts::HostData& d) { hosts::remove_temporary_host(d, host_id); });
}

// --- notices ---

QString Workspace::tab_label(app::TabRef tab) const {
  // Remote and local tabs keep their titles under different methods. Other kinds, and terminals
  // whose panel is gone, give an empty label.
  if (tab.kind == app::TabKind::RemoteTerminal)
    if (auto* panel = terminal_panel(tab.id)) return panel->tab_name();
  if (tab.kind == app::TabKind::LocalTerminal)
    if (auto* panel = local_terminal_panel(tab.id)) return panel->tab_title();
  return {};
}

// Decides whether a terminal's notice is shown and where: the user's settings, the window's state
// and the tab's visibility pick the delivery, then the throttle may still hold it back. What
// passes is counted and goes to the desktop or into the window.
void Workspace::show_terminal_notice(app::TabRef tab, const TerminalNotice& notice) {
  const auto snapshot = settings::settings_snapshot(*parts_.settings);
  const bool programs = snapshot->notifications.programs;
  const bool bell = snapshot->notifications.bell;
  const auto visible = dock_tabs_->visible_tabs();
  const bool in_view = std::find(visible.begin(), visible.end(), tab) != visible.end();
  const bool active = window_is_active ? window_is_active() : window()->isActiveWindow();
  const NoticeDelivery delivery = choose_notice_delivery(notice.kind, programs, bell, active, in_view);
  if (delivery == NoticeDelivery::Nothing) return;
  if (!dock_tabs_->panel_of(tab)) return;
  const std::string id = terminal_notice_id(tab.kind, tab.id);
  // Asked after the other checks, so a notice that would not be shown anyway does not use up the
  // tab's allowance. The throttle works per tab and kind.
  if (!notice_times_.admit(id, notice.kind, NoticeThrottle::Clock::now())) return;
  count_usage(*this, notice.kind == NoticeKind::Bell      ? analytics::UsageCounter::NoticeBell
                     : notice.kind == NoticeKind::Keyword ? analytics::UsageCounter::NoticeKeyword
                                                          : analytics::UsageCounter::NoticeProgram);
  const NoticeTexts texts = terminal_notice_texts(notice, tab_label(tab));
  if (delivery == NoticeDelivery::System) {
    deliver_system_notice({QString::fromStdString(id), texts.title, texts.body});
    return;
  }
  shared::Notification n;
  n.kind = shared::NotificationKind::Plain;
  n.title = strip_control_characters(texts.title);
  n.message = strip_control_characters(texts.body);
  // The fallback in deliver_system_notice builds the same id from its tag, so a tab's notices
  // share one id whichever way they arrive.
  n.id = "terminal-notice:" + id;
  QPointer<Workspace> self(this);
  // The notice can outlive the workspace, hence the guarded pointer. The tab is captured by value
  // and activated when clicked.
  n.on_click = [self, tab, id = *n.id] {
    Workspace* const live = self.data();
    if (!live) return;
    live->dock_tabs().activate(tab);
    shared::dismiss_notification(self, id);
  };
  shared::push_notification(this, std::move(n));
}

void Workspace::show_away_notice(const QString& tag, const QString& title, const QString& body) {
  const bool active = window_is_active ? window_is_active() : window()->isActiveWindow();
  // Skips the notification settings and the throttle that terminal notices go through; an active
  // window is the one thing that suppresses it.
  if (!active) deliver_system_notice({tag, title, body});
}

void Workspace::open_session_from_notification(const QString& tag) {
  app::bring_window_forward(window());
  // The window comes forward even if the tag names no tab or the tab has since closed; then the
  // active tab stays as it is.
  if (const auto tab = notice_tab(tag.toStdString()); tab && dock_tabs_->panel_of(*tab)) dock_tabs_->activate(*tab);
}

void Workspace::deliver_system_notice(const DesktopNotice& notice) {
  // While locked a tab's name and a program's text stay off the desktop: the notice waits
  // in the covered window until it opens.
  const bool locked = app_is_locked && app_is_locked();
  // The lock is tested first, so neither the hook nor the desktop service receives the text while
  // locked.
  const bool taken = !locked && (show_system_notice ? show_system_notice(notice) : desktop_.show(notice));
  if (taken) return;
  // No notification service: the notice waits in the window, as a notice of the window would be.
  shared::Notification n;
  n.kind = shared::NotificationKind::Plain;
  n.title = strip_control_characters(notice.title);
  n.message = strip_control_characters(notice.body);
  n.id = "terminal-notice:" + notice.tag.toStdString();
  // Set for the locked case alone; a notice that merely found no service keeps the default
  // duration.
  if (locked) n.duration = std::chrono::milliseconds(0);
  shared::push_notification(this, std::move(n));
}

void Workspace::show_legacy_algorithms_notice(std::uint64_t key) {
  auto* panel = terminal_panel(key);
  if (!panel) return;
  shared::Notification n;
  n.kind = shared::NotificationKind::Warning;
  n.title = i18n::localize("workspace.legacy_algorithms.title");
  n.message = i18n::localize("workspace.legacy_algorithms.message", {{"name", panel->host().name.toStdString()}});
  // allow_legacy_algorithms_and_reconnect dismisses by this same string, for example
  // "legacy-algorithms:terminal-7" for tab 7, so the two must change together.
  n.id = "legacy-algorithms:terminal-" + std::to_string(key);
  n.duration = std::chrono::milliseconds(0);
  QPointer<QWidget> main_window(window());
  n.action = shared::NotificationAction{
      "allow-legacy-algorithms", i18n::localize("workspace.legacy_algorithms.allow"), [main_window, key] {
        if (!main_window) return;
        // Dispatch starts at the focused widget, or at the window itself when nothing has the
        // focus.
        ui::dispatch_action(
            main_window->focusWidget() ? main_window->focusWidget() : main_window.data(),
            ui::ActionValue(app::make_action(app::ActionId::AllowLegacyAlgorithms, app::RecordId{key})));
      }};
  shared::push_notification(this, std::move(n));
}

// The order matters: the permission is stored on the host, then the tab's settings are read again
// from the store, then the factory is changed, and only then does the panel reconnect.
void Workspace::allow_legacy_algorithms_and_reconnect(std::uint64_t key) {
  auto* panel = terminal_panel(key);
  if (!panel) return;
  shared::dismiss_notification(this, "legacy-algorithms:terminal-" + std::to_string(key));
  if (parts_.hosts) {
    const auto host_id = static_cast<hosts::Id>(panel->host().id);
    parts_.hosts->update([&](hosts::HostData& d) { return hosts::allow_host_legacy_algorithms(d, host_id); });
  }
  questions_->cancel({ConnectionSource::Terminal, key, 0});
  take_latest_host_settings(key);
  // Also needed when the refresh above changed nothing, for example because the host was deleted:
  // the old factory is still in the map and gets the permission directly. Factories of another
  // type fail the cast and are left alone.
  if (auto it = factories_.find(key); it != factories_.end())
    if (auto ssh_factory = std::dynamic_pointer_cast<ssh_terminal::SshTransportFactory>(it->second))
      ssh_factory->allow_legacy_algorithms();
  panel->reconnect();
}

}  // namespace korvane::workspace

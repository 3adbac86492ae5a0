#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/folder_follow_links.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "terminal/remote_exec.h"
#include "tool_panel/reply_for.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/shell/workspace.h"
#include "workspace/tabs/explorer_tab.h"

namespace korvane::workspace {

using settings::SidebarTool;

namespace {

using explorer::FollowShell;

std::string shown_file(explorer::StartupFile file) {
  return "~/" + std::string(explorer::startup_file_name(file));
}

void notify(Workspace& w, shared::NotificationKind kind, const QString& message) {
  shared::Notification n;
  n.kind = kind;
  n.message = message;
  shared::push_notification(&w, n);
}

}  // namespace

terminal::TerminalEngine* FolderFollowLinks::engine_of(std::uint64_t tab) const {
  auto* panel = workspace_->terminal_panel(tab);
  return panel ? &panel->view().engine() : nullptr;
}

explorer::qt::ExplorerPanel* FolderFollowLinks::explorer_of(std::uint64_t tab) const {
  const auto id = workspace_->explorers().of_terminal({app::TabKind::RemoteTerminal, tab});
  auto* files = id ? dynamic_cast<ExplorerTab*>(workspace_->explorers().panel(*id)) : nullptr;
  return files ? &files->view() : nullptr;
}

bool FolderFollowLinks::switch_of_tab(std::uint64_t tab) const {
  if (auto* files = explorer_of(tab)) return files->following();
  const bool detect = workspace_->settings()->record().file_sidebar.detect_directory_follow;
  auto* panel = workspace_->terminal_panel(tab);
  const hosts::Host* host = panel ? workspace_->hosts()->find_host(hosts::Id(panel->host().id)) : nullptr;
  return host && host->directory_follow ? *host->directory_follow : detect;
}

const explorer::FollowLink* FolderFollowLinks::current(std::uint64_t tab) const {
  const auto found = links_.find(tab);
  const auto* engine = engine_of(tab);
  if (found == links_.end() || !engine || found->second.generation != engine->generation()) return nullptr;
  return &found->second;
}

void FolderFollowLinks::ensure_probe(std::uint64_t tab) {
  if (!switch_of_tab(tab)) return;
  if (const auto* link = current(tab)) {
    // One probe per connection, whatever it answered.
    if (link->answer()) schedule_offer(tab);
    return;
  }
  auto* engine = engine_of(tab);
  if (!engine) return;
  const std::uint64_t generation = engine->generation();
  auto reply = terminal::request_remote_exec(*engine, explorer::follow_probe_command());
  // Not connected: the next call tries again.
  if (!reply) return;
  links_[tab] = explorer::FollowLink{explorer::follow_probe::Probing{}, generation, false};
  QPointer<Workspace> w(workspace_);
  tool_panel::read_output_for(workspace_, std::move(reply), [w, tab, generation](terminal::ExecOutcome outcome) {
    if (auto* const live = w.data()) live->folder_follow().apply_probe(tab, generation, outcome);
  });
}

void FolderFollowLinks::apply_probe(std::uint64_t tab, std::uint64_t generation, const terminal::ExecOutcome& outcome) {
  const auto found = links_.find(tab);
  if (found == links_.end() || found->second.generation != generation) return;
  const auto* output = std::get_if<terminal::exec_outcome::Output>(&outcome);
  auto answer = output ? explorer::parse_follow_probe(output->text) : std::nullopt;
  if (answer)
    found->second.probe = std::move(*answer);
  else
    found->second.probe = explorer::follow_probe::Unavailable{};
  follow_terminal_directory(tab);
  schedule_offer(tab);
}

void FolderFollowLinks::follow_terminal_directory(std::uint64_t tab) {
  auto* engine = engine_of(tab);
  if (engine && engine->shell_location()) on_location(tab, *engine->shell_location());
}

void FolderFollowLinks::on_location(std::uint64_t tab, const terminal::ShellLocation& location) {
  auto* files = explorer_of(tab);
  if (!files || !files->following()) return;
  if (!explorer::report_is_of_host(location.host, current(tab))) return;
  files->follow_directory(location.path);
}

void FolderFollowLinks::toggle(std::uint64_t explorer_id) {
  const auto terminal = workspace_->explorers().terminal_of(explorer_id);
  // A local shell's tool needs no probe: it follows the folders the shell reports.
  if (terminal && terminal->kind == app::TabKind::LocalTerminal) {
    if (auto* files = dynamic_cast<ExplorerTab*>(workspace_->explorers().panel(explorer_id)))
      files->view().set_following(!files->view().following());
    return;
  }
  if (!terminal || terminal->kind != app::TabKind::RemoteTerminal) return;
  auto* files = explorer_of(terminal->id);
  if (!files) return;
  const bool on = !files->following();
  files->set_following(on);
  if (auto* panel = workspace_->terminal_panel(terminal->id)) {
    const auto host = hosts::Id(panel->host().id);
    workspace_->hosts()->update([&](hosts::HostData& d) { hosts::set_host_directory_follow(d, host, on); });
  }
  if (!on) return;
  ensure_probe(terminal->id);
  follow_terminal_directory(terminal->id);
}

// After the current update, never inside it: the dialog opens over a settled window.
void FolderFollowLinks::schedule_offer(std::uint64_t tab) {
  QPointer<Workspace> w(workspace_);
  QTimer::singleShot(0, workspace_, [w, tab] {
    if (auto* const live = w.data()) live->folder_follow().offer(tab);
  });
}

void FolderFollowLinks::offer(std::uint64_t tab) {
  if (!workspace_->settings()->record().file_sidebar.detect_directory_follow || !switch_of_tab(tab)) return;
  const auto& chrome = workspace_->chrome();
  const ToolTarget& shown = chrome.tool_sidebar()->target();
  if (chrome.current_tool() != SidebarTool::Files || shown.kind != ToolTarget::Kind::Terminal ||
      shown.tab() != app::TabRef{app::TabKind::RemoteTerminal, tab})
    return;
  if (QApplication::activeModalWidget()) return;
  auto* engine = engine_of(tab);
  explorer::OfferFacts facts;
  facts.link = current(tab);
  facts.location_reported = engine && engine->shell_location();
  if (facts.location_reported) facts.reported_host = engine->shell_location()->host;
  facts.connected = engine && engine->lifecycle().state == terminal::LifecycleState::Running;
  if (!explorer::follow_offer_wanted(facts)) return;
  auto& link = links_[tab];
  link.asked = true;
  const auto& answer = *link.answer();
  const std::string file = shown_file(*answer.file);
  const QString text = i18n::localize("tools.follow.description",
                                      {{"file", file}, {"shell", std::string(follow_shell_name(answer.shell))}});
  QPointer<QWidget> had = QApplication::focusWidget();
  QPointer<Workspace> w(workspace_);
  auto* dialog = shared::open_confirm_dialog(
      i18n::localize("tools.follow.title"), text, i18n::localize("tools.follow.set_up"),
      [w, tab] {
        // From the workspace itself: the focus may be in a window of its own.
        if (w)
          ui::dispatch_action(
              w, ui::ActionValue(app::make_action(app::ActionId::InstallDirectoryFollow, app::RecordId{tab})));
      },
      workspace_);
  ui::set_element_id(dialog, "follow-setup-dialog");
  QObject::connect(dialog, &QDialog::finished, dialog, [had] {
    if (had) had->setFocus(Qt::OtherFocusReason);
  });
}

void FolderFollowLinks::install(std::uint64_t tab) {
  const auto* link = current(tab);
  if (!link || !link->can_set_up()) return;
  const auto answer = *link->answer();
  auto* engine = engine_of(tab);
  if (!engine) return;
  const std::uint64_t generation = engine->generation();
  auto reply = terminal::request_remote_exec(*engine, explorer::follow_install_script(answer.shell, *answer.file));
  if (!reply) {
    return notify(
        *workspace_, shared::NotificationKind::Error,
        i18n::localize("tools.follow.failed", {{"error", i18n::localize("tools.not_connected").toStdString()}}));
  }
  QPointer<Workspace> w(workspace_);
  tool_panel::read_output_for(workspace_, std::move(reply),
                              [w, tab, generation, file = *answer.file](terminal::ExecOutcome outcome) {
                                Workspace* const live = w.data();
                                if (!live) return;
                                std::optional<std::string> error;
                                if (const auto* out = std::get_if<terminal::exec_outcome::Output>(&outcome))
                                  error = terminal::install_answer_error(out->text);
                                else if (const auto* e = std::get_if<terminal::exec_outcome::Error>(&outcome))
                                  error = e->text;
                                else
                                  error = i18n::localize("tools.not_connected").toStdString();
                                live->folder_follow().apply_install(tab, generation, file, std::move(error));
                              });
}

void FolderFollowLinks::apply_install(std::uint64_t tab, std::uint64_t generation, explorer::StartupFile file,
                                      std::optional<std::string> error) {
  if (error)
    return notify(*workspace_, shared::NotificationKind::Error,
                  i18n::localize("tools.follow.failed", {{"error", *error}}));
  if (auto found = links_.find(tab); found != links_.end() && found->second.generation == generation)
    if (auto* answer = std::get_if<explorer::FollowAnswer>(&found->second.probe)) answer->shell = FollowShell::None;
  // The running shell reads the file again when typed to; a reconnected, gone, closed or
  // full-screen terminal takes the hook with its next shell instead.
  auto* panel = workspace_->terminal_panel(tab);
  const bool sourced = panel && panel->view().engine().generation() == generation &&
                       panel->view().send_text_to_terminal(" source " + shown_file(file), true, true).has_value();
  if (sourced)
    return notify(*workspace_, shared::NotificationKind::Success,
                  i18n::localize("tools.follow.done", {{"file", shown_file(file)}}));
  notify(*workspace_, shared::NotificationKind::Info,
         i18n::localize("tools.follow.done_reconnect", {{"file", shown_file(file)}}));
}

}  // namespace korvane::workspace

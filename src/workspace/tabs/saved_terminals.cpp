// Saved terminals of Projects as local tabs: opened in their last folder with the output
// they showed when they last closed, and their title and output kept when they close.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "workspace/tabs/saved_terminals.h"

#include "hosts/data/lookups.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

// The kept output goes to the first run only: a restart or a reconnect of the tab starts
// an empty shell, as a new one would.
class FirstRunKeepsOutput final : public terminal::TransportFactory {
 public:
  explicit FirstRunKeepsOutput(terminal::LocalShellLaunch launch) : launch_(std::move(launch)) {}
  std::unique_ptr<terminal::TransportRun> make_transport() override {
    terminal::LocalShellLaunch launch = launch_;
    {
      std::lock_guard lock(mutex_);
      if (used_) launch.kept_output.reset();
      used_ = true;
    }
    return terminal::LocalShellFactory(std::move(launch)).make_transport();
  }
  const std::vector<std::string>& login_commands() const override { return none_; }

 private:
  terminal::LocalShellLaunch launch_;
  std::mutex mutex_;
  bool used_ = false;
  std::vector<std::string> none_;
};

const hosts::SavedTerminal* find_saved(const hosts::HostData& data, hosts::Id id) {
  for (const auto& t : data.saved_terminals)
    if (t.id == id) return &t;
  return nullptr;
}

}  // namespace

std::string kept_output_notice_line() {
  const std::string rule = "\u2500\u2500";
  return "\x1b[0;2m" + rule + " " + i18n::localize("workspace.projects.kept_output").toStdString() + " " + rule +
         "\x1b[0m\r\n";
}

std::optional<std::string> kept_output_notice(const hosts::HostData& data, bool keep_output, hosts::Id saved_id) {
  // Without a terminal-output folder (the in-memory database) nothing is kept: its ids
  // would name the files of the database's own saved terminals.
  if (!keep_output || !data.terminal_output_folder) return std::nullopt;
  auto kept = hosts::read_kept_output(data.terminal_output_folder->parent_path(), saved_id);
  if (!kept) return std::nullopt;
  return *kept + kept_output_notice_line();
}

std::shared_ptr<terminal::TransportFactory> Workspace::start_local_shell(const hosts::SavedTerminal& saved,
                                                                         bool restore_output) const {
  const auto snapshot = settings::settings_snapshot(*parts_.settings);
  std::optional<std::string> kept;
  if (restore_output) kept = kept_output_notice(parts_.hosts->data(), snapshot->local_terminal.keep_output, saved.id);
  auto launch = local_shell_launch(*snapshot, saved.directory, std::move(kept));
  if (!launch.kept_output) return parts_.providers.local_shell->factory_for(std::move(launch));
  return std::make_shared<FirstRunKeepsOutput>(std::move(launch));
}

std::optional<hosts::Id> Workspace::saved_terminal_of_tab(std::uint64_t local_key) const {
  auto it = saved_terminal_links_.find(local_key);
  if (it == saved_terminal_links_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::uint64_t> Workspace::local_terminal_keys() const {
  std::vector<std::uint64_t> keys;
  for (const auto& [key, panel] : local_terminals_) keys.push_back(key);
  return keys;
}

void Workspace::open_saved_terminal(hosts::Id saved_id) {
  for (const auto& [key, linked] : saved_terminal_links_)
    if (linked == saved_id && local_terminals_.contains(key)) {
      activate_session_tab({app::TabKind::LocalTerminal, key});
      return;
    }
  const hosts::SavedTerminal* saved = find_saved(parts_.hosts->data(), saved_id);
  if (!saved) return;
  const hosts::SavedTerminal copy = *saved;
  open_local_terminal_tab(start_local_shell(copy, true), copy);
}

void Workspace::keep_saved_terminal_state(std::uint64_t local_key) {
  auto saved_id = saved_terminal_of_tab(local_key);
  terminal::LocalTerminalPanel* panel = local_terminal_panel(local_key);
  if (!saved_id || !panel) return;
  const std::optional<std::string>& shown = panel->view().engine().title();
  if (auto title = terminal::local_shell_title(shown, qEnvironmentVariable("COMPUTERNAME")))
    parts_.hosts->update(
        [&](hosts::HostData& d) { hosts::set_saved_terminal_title(d, *saved_id, title->toStdString()); });
  const auto& folder = parts_.hosts->data().terminal_output_folder;
  if (!folder || !settings::settings_snapshot(*parts_.settings)->local_terminal.keep_output) return;
  // A full-screen program gives nothing; what was kept before stays.
  if (auto output = panel->view().engine().engine_kept_output())
    hosts::store_kept_output(folder->parent_path(), *saved_id, *output);
}

void Workspace::remember_saved_terminal_directory(std::uint64_t local_key, std::string directory) {
  if (auto saved_id = saved_terminal_of_tab(local_key))
    parts_.hosts->update(
        [&](hosts::HostData& d) { hosts::set_saved_terminal_directory(d, *saved_id, std::move(directory)); });
}

void Workspace::keep_all_saved_terminal_states() {
  for (const auto& [key, saved] : saved_terminal_links_) keep_saved_terminal_state(key);
}

void Workspace::open_folder_terminals(std::vector<std::filesystem::path> folders) {
  for (auto& folder : folders) queued_folders_.push_back(std::move(folder));
  if (app_is_locked && app_is_locked()) return;
  auto queued = std::exchange(queued_folders_, {});
  if (queued.empty()) return;
  if (QWidget* top = window()) {
    if (top->isMinimized()) top->showNormal();
    else top->show();
    top->raise();
    top->activateWindow();
  }
  for (const auto& folder : queued) {
    const auto snapshot = settings::settings_snapshot(*parts_.settings);
    open_local_terminal_tab(
        parts_.providers.local_shell->factory_for(local_shell_launch(*snapshot, folder.string())));
  }
}

}  // namespace korvane::workspace

// The terminal headers come before any Qt header (see shell/workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "workspace/tabs/saved_terminals.h"

#include <cstdio>
#include <filesystem>

#include "hosts/data/lookups.h"
#include "hosts/data/store_ops.h"
#include "host_store/store.h"
#include "i18n/i18n.h"
#include "settings/store.h"
#include "workspace/services/local_shell_launch.h"
#include "workspace/services/transport_providers.h"
#include "workspace/tabs/terminal_tabs.h"

namespace korvane::workspace {
namespace {

// The kept output goes to the first run only: a restart or a reconnect of the tab starts
// an empty shell, as a new one would.
class FirstRunKeepsOutput final : public terminal::TransportFactory {
 public:
  explicit FirstRunKeepsOutput(terminal::LocalShellLaunch launch) : launch_(std::move(launch)) {}
  std::unique_ptr<terminal::TransportRun> make_transport() override {
    // Each run gets a copy, so dropping the output or moving the launch away below leaves launch_
    // whole for the next run.
    terminal::LocalShellLaunch launch = launch_;
    {
      // The flag is tested and set under one lock, so of two calls at the same time exactly one
      // gets the output.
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
  // login_commands returns a reference, so the empty list has to live as long as the factory.
  std::vector<std::string> none_;
};

// Points into `data`, so the result is good only until the saved terminals change; null when none
// has the id.
const hosts::SavedTerminal* find_saved(const hosts::HostData& data, hosts::Id id) {
  for (const auto& t : data.saved_terminals)
    if (t.id == id) return &t;
  return nullptr;
}

}  // namespace

std::string kept_output_notice_line() {
  // The notice starts with a reset so that colours left on by the kept output do not reach it, and
  // ends with one so that its dimming does not reach the new shell.
  const std::string rule = "\u2500\u2500";
  return "\x1b[0;2m" + rule + " " + i18n::localize("workspace.projects.kept_output").toStdString() + " " + rule +
         "\x1b[0m\r\n";
}

std::optional<std::string> kept_output_notice(const hosts::HostData& data, bool keep_output, hosts::Id saved_id) {
  // Without a terminal-output folder (the in-memory database) nothing is kept: its ids
  // would name the files of the database's own saved terminals.
  if (!keep_output || !data.terminal_output_folder) return std::nullopt;
  // The reader takes the folder above: for data/terminal-output and id 7 it is given data and 7.
  auto kept = hosts::read_kept_output(data.terminal_output_folder->parent_path(), saved_id);
  if (!kept) return std::nullopt;
  return *kept + kept_output_notice_line();
}

terminal::SavedTerminalTitle saved_terminal_title(const hosts::SavedTerminal& saved) {
  // A record without a title leaves the title unset, which is not the same as an empty one.
  terminal::SavedTerminalTitle title{QString::fromStdString(saved.name), std::nullopt, saved.renamed};
  if (saved.title) title.title = QString::fromStdString(*saved.title);
  return title;
}

void forget_kept_output(const hosts::HostData& data) {
  namespace fs = std::filesystem;
  if (!data.terminal_output_folder) return;
  std::error_code ec;
  // A folder that is missing or cannot be opened sets ec, and the loop is never entered.
  fs::directory_iterator it(*data.terminal_output_folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    // symlink_status does not follow links, so a link to a folder is removed as a link, while real
    // folders stay. entry_ec is read after the call on its left has set it.
    if (fs::is_directory(it->symlink_status(entry_ec)) || entry_ec) continue;
    // A file that is already gone gives false without an error, which is not reported.
    if (!fs::remove(it->path(), entry_ec) && entry_ec)
      std::fprintf(stderr, "korvane: cannot delete a terminal's kept output: %s: %s\n", it->path().c_str(),
                   entry_ec.message().c_str());
  }
}

SavedTerminals::SavedTerminals(std::shared_ptr<host::HostStore> hosts,
                               std::shared_ptr<settings::SettingsStore> settings,
                               std::shared_ptr<const LocalShellTransportProvider> shells, const TerminalTabs& tabs)
    : hosts_(std::move(hosts)), settings_(std::move(settings)), shells_(std::move(shells)), tabs_(tabs) {
  keeping_output_ = settings::settings_snapshot(*settings_)->local_terminal.keep_output;
  // Output kept before the switch was turned off while Korvane was not running.
  if (!keeping_output_) forget_kept_output(hosts_->data());
  // Watched only once keeping_output_ holds the current setting, as on_settings_changed compares
  // against it.
  settings_watch_ = settings_->observe([this] { on_settings_changed(); });
}

SavedTerminals::~SavedTerminals() {
  // The callback holds a bare `this`, so it must be withdrawn before the object goes.
  settings_->unobserve(settings_watch_);
}

void SavedTerminals::on_settings_changed() {
  const bool keep = settings::settings_snapshot(*settings_)->local_terminal.keep_output;
  if (keep == keeping_output_) return;
  keeping_output_ = keep;
  // Only the step from on to off deletes; turning the switch on again brings nothing back.
  if (!keep) forget_kept_output(hosts_->data());
}

std::shared_ptr<terminal::TransportFactory> SavedTerminals::start_shell(const hosts::SavedTerminal& saved,
                                                                        bool restore_output) const {
  const auto snapshot = settings::settings_snapshot(*settings_);
  std::optional<std::string> kept;
  if (restore_output) kept = kept_output_notice(hosts_->data(), snapshot->local_terminal.keep_output, saved.id);
  auto launch = local_shell_launch(*snapshot, saved.directory, std::move(kept));
  // With nothing to show first, the provider's ordinary factory will do. Only a launch with output
  // needs the wrapper that hands it over once.
  if (!launch.kept_output) return shells_->factory_for(std::move(launch));
  return std::make_shared<FirstRunKeepsOutput>(std::move(launch));
}

std::optional<hosts::Id> SavedTerminals::saved_of_tab(std::uint64_t local_key) const {
  auto it = links_.find(local_key);
  if (it == links_.end()) return std::nullopt;
  return it->second;
}

void SavedTerminals::open(hosts::Id saved_id) {
  // A link counts as open only while its panel is still in tabs_, so a leftover link does not stop
  // the terminal from opening again.
  for (const auto& [key, linked] : links_)
    if (linked == saved_id && tabs_.local(key)) {
      if (activate_tab) activate_tab({app::TabKind::LocalTerminal, key});
      return;
    }
  const hosts::SavedTerminal* saved = find_saved(hosts_->data(), saved_id);
  if (!saved || !open_tab) return;
  // Copied because open_tab may change the hosts data, for example when the new tab reports its
  // folder, and `saved` points into that data.
  const hosts::SavedTerminal copy = *saved;
  open_tab(start_shell(copy, true), copy);
}

void SavedTerminals::release(std::uint64_t local_key) {
  // keep_state finds the record through the link, so the link goes last. The panel must still be
  // in tabs_ too: call this before taking the tab out, or nothing is kept.
  keep_state(local_key);
  links_.erase(local_key);
}

void SavedTerminals::keep_state(std::uint64_t local_key) {
  auto saved_id = saved_of_tab(local_key);
  terminal::LocalTerminalPanel* panel = tabs_.local(local_key);
  if (!saved_id || !panel) return;
  const std::optional<std::string>& shown = panel->view().engine().title();
  if (auto title = terminal::local_shell_title(shown, qEnvironmentVariable("COMPUTERNAME")))
    hosts_->update([&](hosts::HostData& d) { hosts::set_saved_terminal_title(d, *saved_id, title->toStdString()); });
  const auto& folder = hosts_->data().terminal_output_folder;
  if (!folder) return;
  if (!settings::settings_snapshot(*settings_)->local_terminal.keep_output) {
    // Storing empty text clears what an earlier close kept.
    hosts::store_kept_output(folder->parent_path(), *saved_id, "");
    return;
  }
  // A full-screen program gives nothing; what was kept before stays.
  if (auto output = panel->view().engine().engine_kept_output())
    hosts::store_kept_output(folder->parent_path(), *saved_id, *output);
}

void SavedTerminals::remember_directory(std::uint64_t local_key, std::string directory) {
  // A tab without a link is passed over, so folder reports of ordinary local tabs may come here
  // too.
  if (auto saved_id = saved_of_tab(local_key))
    hosts_->update(
        [&](hosts::HostData& d) { hosts::set_saved_terminal_directory(d, *saved_id, std::move(directory)); });
}

void SavedTerminals::follow_records() {
  // A tab whose record has been deleted keeps the title it last had.
  for (const auto& [key, saved_id] : links_)
    if (auto* panel = tabs_.local(key))
      if (const hosts::SavedTerminal* saved = find_saved(hosts_->data(), saved_id))
        panel->set_saved_title(saved_terminal_title(*saved));
}

void SavedTerminals::keep_all_states() {
  // keep_state leaves links_ as it is, so the loop may walk it; release would erase the entry
  // being visited.
  for (const auto& [key, saved] : links_) keep_state(key);
}

}  // namespace korvane::workspace

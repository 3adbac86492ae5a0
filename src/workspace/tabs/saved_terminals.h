#pragma once

// Saved terminals of Projects as local tabs: opened in their last folder with the output
// they showed when they last closed, and their title, folder and output kept.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/actions/payloads.h"
#include "hosts/data/host_data.h"

namespace korvane::host {
class HostStore;
}
namespace korvane::settings {
class SettingsStore;
}
namespace korvane::terminal {
class TransportFactory;
struct SavedTerminalTitle;
}  // namespace korvane::terminal

namespace korvane::workspace {

class LocalShellTransportProvider;
class TerminalTabs;

// ESC[0;2m, two box-drawing rules around the translated text, ESC[0m, CR LF.
std::string kept_output_notice_line();
// The kept output and the notice; none when "keep_output" is off, the hosts data has no
// terminal-output folder, or the file is missing, unreadable or empty.
std::optional<std::string> kept_output_notice(const hosts::HostData& data, bool keep_output, hosts::Id saved_id);

// What a saved terminal's tab is titled by: its name, whether the user gave it, its title.
terminal::SavedTerminalTitle saved_terminal_title(const hosts::SavedTerminal& saved);

// Removes every file of the terminal-output folder (the kept output of every saved
// terminal, also of one deleted meanwhile); a file that cannot go is told on standard error.
void forget_kept_output(const hosts::HostData& data);

// While "keep_output" is off no kept output stays on disk: turning it off, or starting
// with it off, removes every kept file, and a closing saved terminal keeps none.
class SavedTerminals {
 public:
  SavedTerminals(std::shared_ptr<host::HostStore> hosts, std::shared_ptr<settings::SettingsStore> settings,
                 std::shared_ptr<const LocalShellTransportProvider> shells, const TerminalTabs& tabs);
  ~SavedTerminals();
  SavedTerminals(const SavedTerminals&) = delete;
  SavedTerminals& operator=(const SavedTerminals&) = delete;

  // The shell of a saved terminal, in its last folder; with `restore_output`, its kept
  // output and the notice line come first.
  std::shared_ptr<terminal::TransportFactory> start_shell(const hosts::SavedTerminal& saved, bool restore_output) const;
  // Brings the saved terminal's open tab forward, else opens it; an unknown id opens nothing.
  void open(hosts::Id saved_id);
  // The local tab shows the saved terminal from now on.
  void link(std::uint64_t local_key, hosts::Id saved_id) { links_[local_key] = saved_id; }
  // The tab closes: it keeps what it shows, then belongs to no saved terminal.
  void release(std::uint64_t local_key);
  // The saved terminal a local tab was opened from.
  std::optional<hosts::Id> saved_of_tab(std::uint64_t local_key) const;
  // Remembers the title the shell shows and, with "keep_output" on, its last lines; with
  // it off, removes what was kept.
  void keep_state(std::uint64_t local_key);
  void keep_all_states();
  // The folder the tab's shell is in now: where its saved terminal opens next time.
  void remember_directory(std::uint64_t local_key, std::string directory);
  // After a change of the hosts data: each open tab's title follows its record.
  void follow_records();

  // The workspace's steps: a new local tab for the saved terminal, and bringing a tab forward.
  std::function<void(std::shared_ptr<terminal::TransportFactory>, const hosts::SavedTerminal&)> open_tab;
  std::function<void(app::TabRef)> activate_tab;

 private:
  std::shared_ptr<host::HostStore> hosts_;
  std::shared_ptr<settings::SettingsStore> settings_;
  std::shared_ptr<const LocalShellTransportProvider> shells_;
  void on_settings_changed();

  const TerminalTabs& tabs_;
  std::map<std::uint64_t, hosts::Id> links_;  // local tab -> saved terminal
  bool keeping_output_ = true;
  std::uint64_t settings_watch_ = 0;
};

}  // namespace korvane::workspace

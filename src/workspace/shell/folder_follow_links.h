#pragma once

// Folder following in the window: the probe of each remote terminal tab, sent once per
// connection over the terminal's own connection while the tab follows; the Files tool
// moved to the folder its shell reports; the offer to set reporting up when the probe
// found none, and the set-up itself. Once the hook is in, the running shell is told to
// read its start-up file again; a terminal that reconnected meanwhile, or that refuses the
// line, takes the hook with its next shell, and the user is told to reconnect.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "explorer/folder_follow.h"
#include "terminal/engine.h"
#include "terminal/remote_exec.h"

namespace korvane::explorer::qt {
class ExplorerPanel;
}

namespace korvane::workspace {

class Workspace;

class FolderFollowLinks {
 public:
  explicit FolderFollowLinks(Workspace& workspace) : workspace_(&workspace) {}

  // The switch of a remote terminal tab: its Files explorer's, else the host's, else
  // the detect setting.
  bool switch_of_tab(std::uint64_t tab) const;
  // Sends the tab's probe when it follows and this connection has none yet; an answered
  // probe looks again at whether to offer the set-up.
  void ensure_probe(std::uint64_t tab);
  // The Files explorer goes to the shell's last reported folder.
  void follow_terminal_directory(std::uint64_t tab);
  // The shell reported a folder.
  void on_location(std::uint64_t tab, const terminal::ShellLocation& location);
  // Flips the Follow switch of a Files explorer and keeps it as the host's.
  void toggle(std::uint64_t explorer_id);
  // Appends the hook to the start-up file the probe found.
  void install(std::uint64_t tab);
  void forget(std::uint64_t tab) { links_.erase(tab); }

  // The tab's link of the terminal's current connection, or none.
  const explorer::FollowLink* current(std::uint64_t tab) const;

  // The replies, on the UI thread; those of an older connection are dropped.
  void apply_probe(std::uint64_t tab, std::uint64_t generation, const terminal::ExecOutcome& outcome);
  void apply_install(std::uint64_t tab, std::uint64_t generation, explorer::StartupFile file,
                     std::optional<std::string> error);
  // Shows the set-up question when everything says so.
  void offer(std::uint64_t tab);

 private:
  terminal::TerminalEngine* engine_of(std::uint64_t tab) const;
  explorer::qt::ExplorerPanel* explorer_of(std::uint64_t tab) const;
  void schedule_offer(std::uint64_t tab);

  Workspace* workspace_;
  std::map<std::uint64_t, explorer::FollowLink> links_;
};

}  // namespace korvane::workspace

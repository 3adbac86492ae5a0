#pragma once

// The services that run beside the window (the assistant, the updater, the sync, the
// companion's server, the usage analytics): each is one row of the table the window is
// wired with (assembly/program_wiring.cpp), its binding in a file of its own, and the
// service itself in its own folder. The workspace makes the rows due at each stage of its start, keeps what they made
// and tells each what concerns every service; a row takes what it needs from the
// workspace's general parts (the data folder, the settings, the hosts) and from what the
// shell hands to every row once the start-up joined the app lock (`StartUpParts`).

#include <cstdint>
#include <filesystem>
#include <memory>

namespace korvane::cli {
class CliServer;
}

namespace korvane::workspace {

class Workspace;
class PanelBackends;

// A service as the workspace keeps it. Dropping it ends its ties to the workspace.
class WindowService {
 public:
  virtual ~WindowService() = default;
  // After every change of the hosts data.
  virtual void hosts_changed() {}
  // The app lock locked or opened.
  virtual void lock_changed() {}
  // The main window became the active one.
  virtual void window_activated() {}
  // The system keychain answered, found or not: secrets read from now on get their answer.
  virtual void keychain_settled() {}
  // The start-up ended: the window is built and has joined the app lock.
  virtual void start_up_ended() {}
  // Only for a service made before the chrome: what the tool panels it runs are made with.
  virtual void offer_panel_backends(PanelBackends& /*backends*/) const {}
  // The window closes and its sessions have ended; the chrome, whose panels may hold on
  // the service, is still there. Only a service made before the chrome is told: the others
  // are dropped first of all, and one made before the chrome is dropped last.
  virtual void window_closing() {}
};

// When a row is made: before the window's chrome, whose tool panels run on it (such a
// service is told when the window closes and dropped after the chrome); with the window; or
// once the start-up has joined the app lock and hands over what the shell had before the
// window (`StartUpParts`).
enum class ServiceStage : std::uint8_t { BeforeChrome, WithWindow, StartUpJoined };

struct StartUpParts {
  cli::CliServer* cli_server = nullptr;  // the shell's, which outlives the workspace; none: not started
  // The folder the start was given, also when the hosts database fell back to memory (what a
  // service keeps there does not hang on the hosts file). Empty: a window built without one.
  std::filesystem::path start_folder;
};

struct WindowServiceEntry {
  ServiceStage stage;
  // None: the window has no such service (a part it needs is missing).
  std::unique_ptr<WindowService> (*make)(Workspace& workspace, const StartUpParts& parts);
};

}  // namespace korvane::workspace

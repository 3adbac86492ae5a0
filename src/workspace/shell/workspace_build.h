#pragma once

// The one-shot build of the workspace: the keychain, the hosts database (or the
// in-memory one, with its notice, when the file cannot be used), the transport
// providers, then the notices and launch requests, each after the workspace is shown.

#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/startup/open_link.h"
#include "hosts/data/startup.h"
#include "hosts/kept_keys/key_checks.h"
#include "settings/store.h"
#include "shared/notifications.h"
#include "workspace/shell/window_wiring.h"

namespace korvane::settings {
struct AppContext;
}
namespace korvane::cli {
class CliServer;
}

namespace korvane::workspace {

class Workspace;
class AppLock;

// The notice of a kept key file that cannot serve its credential: the file, then why.
shared::Notification key_check_notification(const hosts::kept_keys::KeyCheckNotice& notice);

// The notice of a run on the in-memory database, in the current language.
QString database_unavailable_text(const hosts::StartupProblem& problem);

struct BuildInputs {
  std::filesystem::path data_dir;
  std::shared_ptr<settings::SettingsStore> settings;
  settings::AppContext* context = nullptr;
  std::optional<settings::SettingsProblem> settings_problem;
  // This start's own request first, then those handed over before the workspace existed.
  std::vector<startup::OpenLink> launches;
  // Opens a local terminal when nothing else was opened at start (tests); a user's start
  // with nothing to reopen shows the start page.
  bool open_local_shell = false;
  // The window's app lock, which the workspace joins; none in tests without a shell.
  std::shared_ptr<AppLock> lock;
  // The running command-line server, which gets the workspace's backend; none in tests.
  cli::CliServer* cli_server = nullptr;
};

// Runs once; never fails. The workspace is made a child of `parent`, wired as `wiring`
// says; the notices go to `parent`'s window.
Workspace* build_workspace(BuildInputs inputs, WindowWiring wiring, QWidget* parent);

}  // namespace korvane::workspace

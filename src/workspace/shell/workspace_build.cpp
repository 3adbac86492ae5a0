/*
 * Builds the workspace in one pass on the caller's thread. Keychain, host data and transport
 * providers are set up first, because the workspace's constructor takes the parts made from them.
 * Joining the app lock and making the services follow on the finished object. Notices raised here
 * and the opening of tabs are queued with zero timers, so they run only once control is back in
 * the event loop. The keychain's answer can come at either side of the construction, and a small
 * shared record carries it across.
 */
#include "workspace/shell/workspace_build.h"

#include <QPointer>
#include <QTimer>
#include <optional>
#include <utility>

#include "app/startup/pending_folders.h"
#include "credential/credential_texts.h"
#include "host_store/store.h"
#include "hosts/data/startup.h"
#include "host_store/store_notices.h"
#include "hosts/kept_keys/key_checks.h"
#include "hosts/secrets/secret_store.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "workspace/dock/dock_area.h"
#include "workspace/services/keychain_access.h"
#include "workspace/tabs/open_terminals.h"
#include "workspace/shell/workspace.h"
#include "workspace/chrome/compose_pane.h"

namespace korvane::workspace {
namespace {

// Takes the notification by value, since the caller's temporary is gone when the timer fires. The
// window is also the timer's context object, so a window destroyed first cancels the call.
void push_later(QWidget* window, shared::Notification notification) {
  QTimer::singleShot(0, window, [window = QPointer(window), notification = std::move(notification)] {
    if (window) shared::push_notification(window, notification);
  });
}

}  // namespace

shared::Notification key_check_notification(const hosts::kept_keys::KeyCheckNotice& notice) {
  shared::Notification n;
  n.kind = shared::NotificationKind::Warning;
  n.title = QString::fromStdString(notice.path);
  n.message = credential::describe_key_file_error(notice.error);
  n.id = "key-check";
  n.duration = std::chrono::milliseconds(0);  // stays until closed: the key cannot log in
  return n;
}

QString database_unavailable_text(const hosts::StartupProblem& problem) {
  // The typed error wins when there is one; the plain text is the fallback. A problem with no
  // open_error and the text "disk I/O error" gives a message ending in "disk I/O error".
  const QString error = problem.open_error ? host::describe_hosts_database_error(*problem.open_error)
                                           : QString::fromStdString(problem.text);
  return i18n::localize("app.database_unavailable", {{"error", error.toStdString()}});
}

Workspace* build_workspace(BuildInputs inputs, WindowWiring wiring, QWidget* parent) {
  QWidget* window = parent->window();
  QPointer<QWidget> notices(window);
  // Secrets: the system keychain, set up off the UI thread. The services hear when it has
  // answered, at the end of the start-up if it answers before the window is there.
  struct KeychainWord {
    QPointer<Workspace> workspace;
    bool settled = false;
  };
  // Held by the callback as well as this function, so it outlives the build if the answer comes
  // late.
  auto keychain_word = std::make_shared<KeychainWord>();
  auto keychain = open_secret_store(
      [notices] {
        if (!notices) return;
        shared::push_notification(
            notices, {shared::NotificationKind::Warning, QString(),
                      i18n::localize("secrets.keychain.open_failed",
                                     {{"reason", i18n::localize("secrets.keychain.no_store").toStdString()}}),
                      std::string("keychain-missing"), std::chrono::milliseconds(0)});
      },
      [keychain_word] {
        // Recorded even when no workspace is set yet: the check near the end of the build then
        // passes the word on.
        keychain_word->settled = true;
        if (Workspace* const live = keychain_word->workspace.data()) live->tell_keychain_settled();
      });
  auto secrets = hosts::new_secret_store(keychain);

  // The load that the start began on its own thread, if it did.
  std::optional<hosts::StartedHostData> preloaded = hosts::take_preloaded_host_data(inputs.data_dir);
  // Without a preloaded result the load runs here and the build waits for it.
  hosts::StartedHostData started = preloaded ? std::move(*preloaded) : hosts::start_host_data(inputs.data_dir);
  started.data.secrets = secrets;
  // Both do nothing on the in-memory database, which has neither folder.
  hosts::scan_folder_entries(started.data);
  if (auto key_problem = hosts::kept_keys::check_key_files(started.data))
    push_later(window, key_check_notification(*key_problem));
  // Asked before the next line moves the data away; only started.problem is read after that.
  const bool on_disk = started.data.db != nullptr;
  auto host_store = std::make_shared<host::HostStore>(std::move(started.data));

  WorkspaceParts parts{host_store, inputs.settings, inputs.context,
                       bootstrap_transport_providers(inputs.data_dir, secrets)};
  // Needs the providers already in place, as the services share the SSH provider's context.
  parts.services = bootstrap_workspace_services(inputs.data_dir, parts.providers.ssh->context());
  parts.wiring = std::move(wiring);
  OpenTerminals reopen;
  // On the in-memory database both paths stay unset and reopen stays empty, so no tab list is
  // read.
  if (on_disk) {
    parts.open_terminals_file = inputs.data_dir / kOpenTerminalsFile;
    reopen = load_open_terminals(*parts.open_terminals_file);
    parts.data_folder = inputs.data_dir;
  }
  auto* workspace = new Workspace(std::move(parts), parent);
  workspace->set_compose_history(inputs.data_dir);
  if (inputs.lock) workspace->app_lock().join(inputs.lock);
  workspace->make_services(ServiceStage::StartUpJoined, {inputs.cli_server, inputs.data_dir});
  host::show_store_notices(host_store, window);

  // The notices stay until closed: they say why changes will not last.
  if (started.problem)
    push_later(window, {shared::NotificationKind::Warning, QString(), database_unavailable_text(*started.problem),
                        std::string("database-unavailable"), std::chrono::milliseconds(0)});
  if (inputs.settings_problem)
    push_later(window,
               {shared::NotificationKind::Warning, QString(), settings::settings_problem_text(*inputs.settings_problem),
                std::string("settings-problem"), std::chrono::milliseconds(0)});

  // Once the window shows, so that the focus lands where it is meant to.
  QTimer::singleShot(0, workspace,
                     [workspace, launches = std::move(inputs.launches), reopen = std::move(reopen),
                      local = inputs.open_local_shell]() mutable {
                       // Comes before the check for an empty dock: one restored tab is enough to
                       // keep the local shell from opening. Launch links come after it, so they do
                       // not hold the shell back.
                       workspace->restore_last_run(reopen);
                       if (local && workspace->dock()->panels().empty())
                         workspace->open_local_terminal_tab(workspace->start_local_shell());
                       for (auto& link : launches) workspace->open_launch_link(std::move(link));
                       // Folders the system asked to open before the window was there.
                       if (auto folders = startup::take_pending_folders(); !folders.empty())
                         workspace->open_folder_terminals(std::move(folders));
                     });
  // Set only now, so that an early answer cannot reach a workspace whose services are not made. An
  // answer before this line is told by the next one, a later one by the callback itself.
  keychain_word->workspace = workspace;
  if (keychain_word->settled) workspace->tell_keychain_settled();
  workspace->end_start_up();
  return workspace;
}

}  // namespace korvane::workspace

/*
 * Opens the host dialogs for a new host, a new host in a group, an edited host and a temporary
 * connection. The handlers build a dialog context first, made of the editor's view of the store, a
 * connection tester and a callback that opens a terminal tab for a host id. New and edited hosts
 * then go through open_editor with a start state, while the temporary connection has a dialog of
 * its own.
 */
#include "workspace/handlers/host_editor_handlers.h"

#include <QPointer>

#include "host/connection_check.h"
#include "host/host_dialog.h"
#include "host_store/store.h"
#include "ssh_terminal/tester.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

// The editor's tests use the known hosts, agent and saved secrets of the window's SSH
// terminals, with the question of each test put to its own dialog.
std::shared_ptr<ssh_terminal::ConnectionTester> tester_of(const Workspace& w) {
  const auto& ssh_provider = w.providers().ssh;
  // Without an SSH provider the dialog context carries a null tester.
  if (!ssh_provider) return nullptr;
  const auto& connection = ssh_provider->context();
  ssh::TesterContext context;
  // The cache of typed secrets is made new for this tester and is not taken from the terminals'
  // context.
  context.request = ssh::new_connect_request(connection, std::make_shared<ssh::TypedSecretCache>());
  context.saved_secrets = connection.secrets;
  context.texts = host::translated_test_texts();
  return ssh_terminal::make_connection_tester(std::move(context));
}

host::HostDialogContext dialog_context(Workspace& w) {
  // The dialog keeps the callback, which may be called after the workspace is gone; the QPointer
  // is then null.
  QPointer<Workspace> weak(&w);
  return {host::editor_store_of(w.hosts()), tester_of(w), [weak](hosts::Id id) {
            if (weak) weak->open_terminal_tab(id);
          }};
}

void open_editor(Workspace& w, host::HostFormStart start) {
  host::open_host_dialog(dialog_context(w), std::move(start), w.window());
}

}  // namespace

void add_host_editor_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::NewHost] = [](Workspace& w, const app::Action&) { open_editor(w, {}); };
  out[ActionId::NewHostInGroup] = [](Workspace& w, const app::Action& a) {
    open_editor(w, {.host = std::nullopt, .open_connections = false, .preset_group = stored_record_of(a)});
  };
  out[ActionId::EditHost] = [](Workspace& w, const app::Action& a) {
    const auto id = stored_record_of(a);
    if (!w.hosts()->is_saved_host(id)) return;
    // Whether the host has open tabs is read once, when the dialog opens.
    open_editor(w, {.host = id, .open_connections = w.dock_tabs().host_has_tabs(id), .preset_group = std::nullopt});
  };
  out[ActionId::NewTemporaryConnection] = [](Workspace& w, const app::Action&) {
    host::open_temporary_connection_dialog(dialog_context(w), {}, w.window());
  };
}

}  // namespace korvane::workspace

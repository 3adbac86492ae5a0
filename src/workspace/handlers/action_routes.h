#pragma once

// Where every action of the program goes. 209 of them are the workspace's, handled by one
// listener each on its root, whatever is in front; the other 28 belong to inner views (the
// hosts tree, the credential and forward lists, the terminal, the find-files window, the
// image preview), to the application, or to nobody. A workspace action whose panel or
// service is not built yet gets no listener until it is, so its key reaches the view.

#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "app/actions/action.h"
#include "hosts/model/records.h"

namespace korvane::workspace {

class Workspace;

enum class ActionOwner : std::uint8_t {
  Workspace,
  HostPanel,
  CredentialPanel,
  ForwardPanel,
  TerminalView,
  FindFiles,
  ImagePreview,
  Application,
  Nobody,
};
ActionOwner action_owner(app::ActionId id);

// Workspace actions whose listeners a neighbour installs on the workspace itself (the
// credential actions, with the credential dialog).
bool installed_by_neighbour(app::ActionId id);

using WorkspaceHandler = std::function<void(Workspace&, const app::Action&)>;
// The record an action names (a host, a tab, a credential...); 0 when it names none.
std::uint64_t record_of(const app::Action& action);
// The stored record (a host, a group, a snippet, a forward...) an action names, whose
// hosts::Id the views send as the record id's bits; 0 when it names none.
hosts::Id stored_record_of(const app::Action& action);
// The handlers the workspace has, by action.
const std::map<app::ActionId, WorkspaceHandler>& workspace_handlers();

// Whether the workspace's listener takes the action now: the find steps and page scrolls
// go on when the tab in front cannot use them (no terminal, find bar closed, a full-screen
// program); every other action stops at the workspace.
bool workspace_takes(const Workspace& workspace, app::ActionId id);

// One listener per handled workspace action on the workspace; each holds the workspace
// weakly.
void install_workspace_actions(Workspace& workspace);

}  // namespace korvane::workspace

/*
 * Fills a map from action id to handler with lambdas that keep no state: each takes the hosts from
 * the workspace it is handed, and those for an existing credential first read its id from the
 * action's payload.
 */
#include "workspace/credential_handlers.h"

#include "credential/credential_actions.h"
#include "credential/credential_dialog.h"
#include "workspace/workspace.h"

namespace korvane::workspace {
namespace {

using app::ActionId;
using credential::CredentialDialogMode;

// Empty when the payload holds something other than a RecordId, so callers must test the result
// before dereferencing it.
std::optional<hosts::Id> record_of(const app::Action& action) {
  const auto* id = std::get_if<app::RecordId>(&action.payload);
  if (!id) return std::nullopt;
  return static_cast<hosts::Id>(id->id);
}

}  // namespace

// Assignment through `[]` replaces a handler already in the map under the same id.
void add_credential_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::NewCredential] = [](Workspace& w, const app::Action&) {
    credential::open_credential_dialog(CredentialDialogMode::New, std::nullopt, w.hosts(), &w);
  };
  out[ActionId::GenerateCredentialKey] = [](Workspace& w, const app::Action&) {
    credential::open_credential_dialog(CredentialDialogMode::Generate, std::nullopt, w.hosts(), &w);
  };
  // A credential deleted meanwhile opens nothing.
  out[ActionId::EditCredential] = [](Workspace& w, const app::Action& a) {
    const auto id = record_of(a);
    // The id is tested first: dereferencing an empty optional is undefined.
    if (id && w.hosts()->data().find_credential(*id))
      credential::open_credential_dialog(CredentialDialogMode::Edit, id, w.hosts(), &w);
  };
  out[ActionId::CopyCredentialPublicKey] = [](Workspace& w, const app::Action& a) {
    if (const auto id = record_of(a)) credential::copy_credential_public_key(&w, w.hosts(), *id);
  };
}

}  // namespace korvane::workspace

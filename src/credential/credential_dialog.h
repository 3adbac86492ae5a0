#pragma once

// The credential dialog: a modal dialog of the window over a CredentialForm. The view
// builds its fields once and, at every change of the form, shows the ones that apply
// with their current texts; it keeps no state of its own.

#include <memory>
#include <optional>

#include "credential/credential_form.h"

class QWidget;

namespace korvane::shared {
class Dialog;
}

namespace korvane::credential {

// Opens the dialog in `window` for a new credential, a new one with a generated key, or
// the credential with `credential_id`. It deletes itself (and its form) when it closes.
shared::Dialog* open_credential_dialog(CredentialDialogMode mode, std::optional<hosts::Id> credential_id,
                                       std::shared_ptr<host::HostStore> store, QWidget* window);

// The agent note of this platform's SSH agent.
QString agent_note_text();

}  // namespace korvane::credential

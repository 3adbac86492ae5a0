#pragma once

// Confirming the host editor: the checks in their order, then one update of the hosts
// store that adds or changes the host and queues its secrets' keychain jobs. Nothing is
// written before every check has passed.

#include <memory>
#include <optional>

#include "host/editor_store.h"
#include "host/host_readers.h"

namespace korvane::host {

class HostForm;

// True: the host is in the store, the secret inputs are empty and the dialog may close.
// False: the first failed check's message is shown in the form's window.
bool save_host_form(HostForm& form);

// The store update of a checked save; false when the hosts store refused the host. A saved
// password or proxy password whose entry name changes while its field was never read moves
// to the new entry (read the old, write the new, then release the old).
bool write_host_save(const std::shared_ptr<HostEditorStore>& store, std::optional<hosts::Id> editing, HostSave save);

// Shows a form message as the form's window's one form-error notice, with the input it is
// about marked while it stands.
void show_form_message(HostForm& form, const FormMessage& message);

}  // namespace korvane::host

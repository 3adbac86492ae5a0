#pragma once

// Quick connect: the host form used once. Its readers are the save's; what it reads
// becomes a host of this run only (never written to the database), a typed password a
// secret of that one connection, and the host opens in a terminal tab.

#include <functional>
#include <memory>

#include "host/editor_store.h"
#include "host/host_form.h"

namespace korvane::host {

// The form of a quick-connect window: a new host's form marked temporary, with both
// password fields temporary too (usable without a keychain) and its own name placeholder.
HostForm* new_quick_connect_form(std::shared_ptr<HostEditorStore> store, HostFormStart start,
                                 QWidget* parent = nullptr);

// Connect: false with the first failed check's message shown; else the temporary host is
// handed to `open_terminal` and the window may close.
bool connect_quick_connect_form(HostForm& form, const std::function<void(hosts::Id)>& open_terminal);

}  // namespace korvane::host

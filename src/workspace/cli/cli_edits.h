#pragma once

// Host and credential changes asked for from the command, made through the hosts store on
// the UI thread so that the open window shows them at once; the keychain is written and
// read on the store's secret lane, and the reply follows. Secrets go to the keychain only;
// the replies say whether one is saved, never what it is.

#include <functional>
#include <string>
#include <vector>

#include "cli/changes.h"
#include "hosts/data/companion_saves.h"
#include "hosts/data/host_data.h"

namespace korvane::host {
class HostStore;
}

namespace korvane::workspace {

// Where a change's reply goes: called once, on the UI thread, or dropped unsent when the
// store goes first (the command then hears that the app closed during the change).
using CliReply = std::function<void(std::string)>;

void create_or_update_cli_host(host::HostStore& store, hosts::SaveMode mode, hosts::Id key, cli::HostFields fields,
                               CliReply reply);
void create_or_update_cli_credential(host::HostStore& store, hosts::SaveMode mode, hosts::Id key,
                                     cli::CredentialFields fields, CliReply reply);

// The texts of the failures joined into one "save_failed" refusal.
std::string describe_cli_change_error(const std::vector<std::string>& failures);

}  // namespace korvane::workspace

#pragma once

// Removals as the command-line companion asks for them: their notices come back to the
// caller instead of going to the observers.

#include <vector>

#include "hosts/data/host_data.h"

namespace korvane::hosts {

// Removes a saved or temporary host with its forwards and queues the deletes of its secrets.
bool remove_host(HostData& data, Id id);

struct CliHostRemoval {
  bool removed = false;
  std::vector<DataEvent> notices;
};
CliHostRemoval remove_cli_host(HostData& data, Id id);

struct CliCredentialRemoval {
  bool removed = false;
  std::vector<Id> released_hosts;  // the hosts that used it, saved then temporary, in store order
  std::vector<DataEvent> notices;
};
// The released hosts log in with their own password afterwards.
CliCredentialRemoval remove_cli_credential(HostData& data, Id id);

}  // namespace korvane::hosts

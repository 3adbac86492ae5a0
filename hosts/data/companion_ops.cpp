/*
 * Removes hosts and credentials for the command-line companion by running the ordinary removals
 * inside collecting_notices, so that their notices end up in the result.
 */
#include "hosts/data/companion_ops.h"

#include "hosts/data/store_ops.h"
#include "hosts/data/store_support.h"
#include "hosts/data/temporary_hosts.h"

namespace korvane::hosts {

using store_detail::collecting_notices;

bool remove_host(HostData& data, Id id) {
  if (data.find_host(id)) return delete_host(data, id);
  return remove_temporary_host(data, id);
}

CliHostRemoval remove_cli_host(HostData& data, Id id) {
  CliHostRemoval out;
  out.notices = collecting_notices(data, [&] { out.removed = remove_host(data, id); });
  return out;
}

CliCredentialRemoval remove_cli_credential(HostData& data, Id id) {
  CliCredentialRemoval out;
  // Gathered before the removal, which clears credential_id on these hosts and so loses the link.
  for (const auto* list : {&data.hosts, &data.temporary_hosts})
    for (const auto& h : *list)
      if (h.credential_id == id) out.released_hosts.push_back(h.id);
  out.notices = collecting_notices(data, [&] { out.removed = remove_credential(data, id, false); });
  // Nothing was released when the credential stayed.
  if (!out.removed) out.released_hosts.clear();
  return out;
}

}  // namespace korvane::hosts

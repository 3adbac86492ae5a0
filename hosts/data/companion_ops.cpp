#include "hosts/data/companion_ops.h"

#include <utility>

#include "hosts/data/store_ops.h"
#include "hosts/data/temporary_hosts.h"

namespace korvane::hosts {
namespace {

// Runs a change with the notice collector set; an outer collector gets its own back.
template <class F>
std::vector<DataEvent> collecting(HostData& data, F&& change) {
  auto outer = std::exchange(data.notice_collector, std::vector<DataEvent>{});
  change();
  auto notices = std::move(*data.notice_collector);
  data.notice_collector = std::move(outer);
  return notices;
}

}  // namespace

bool remove_host(HostData& data, Id id) {
  if (data.find_host(id)) return delete_host(data, id);
  return remove_temporary_host(data, id);
}

CliHostRemoval remove_cli_host(HostData& data, Id id) {
  CliHostRemoval out;
  out.notices = collecting(data, [&] { out.removed = remove_host(data, id); });
  return out;
}

CliCredentialRemoval remove_cli_credential(HostData& data, Id id) {
  CliCredentialRemoval out;
  for (const auto* list : {&data.hosts, &data.temporary_hosts})
    for (const auto& h : *list)
      if (h.credential_id == id) out.released_hosts.push_back(h.id);
  out.notices = collecting(data, [&] { out.removed = remove_credential(data, id, false); });
  if (!out.removed) out.released_hosts.clear();
  return out;
}

}  // namespace korvane::hosts

/*
 * Adds and forgets hosts that are kept in d.temporary_hosts, with their origin noted as ids in two
 * side sets. Removal has to clear those sets and the bookmark maps too, since they refer to the
 * host by id alone.
 */
#include "hosts/data/temporary_hosts.h"

#include <algorithm>

#include "hosts/data/host_edit.h"
#include "hosts/data/store_support.h"
#include "hosts/database/host_writers.h"
#include "hosts/model/host_rules.h"
#include "hosts/secrets/host_secrets.h"

namespace korvane::hosts {

using namespace store_detail;

std::optional<Id> add_temporary_host(HostData& d, HostInput input, TemporaryHostOrigin origin) {
  auto settled = settle_credential_link(d.credentials, std::move(input));
  Host host = new_host_record(std::move(settled.input), d.next.hosts);
  if (!check_host_addresses(host)) return std::nullopt;
  host.public_id = new_unique_host_public_id(d);
  host.username_follows_credential = settled.username_follows_credential;
  host.edited_ms = fresh_stamp();
  // Moves on only after the address check, so a refused input leaves the counter as it was.
  ++d.next.hosts;
  d.temporary_hosts.push_back(host);
  if (origin.from_link) d.link_hosts.insert(host.id);
  if (origin.handed_over) d.handed_over_hosts.insert(host.id);
  changed(d);
  return host.id;
}

bool remove_temporary_host(HostData& d, Id id) {
  if (!d.is_temporary_host(id)) return false;
  // Has to run before the erase: afterwards find_any_host would no longer find the record
  // dereferenced here.
  queue_released_host_secrets(d, *d.find_any_host(id), nullptr);
  erase_by_id(d.temporary_hosts, id);
  d.link_hosts.erase(id);
  d.handed_over_hosts.erase(id);
  for (auto it = d.bookmarks.begin(); it != d.bookmarks.end();)
    it = it->first.first == id ? d.bookmarks.erase(it) : std::next(it);
  for (auto it = d.bookmark_orders.begin(); it != d.bookmark_orders.end();)
    it = std::get<0>(it->first) == id ? d.bookmark_orders.erase(it) : std::next(it);
  changed(d);
  return true;
}

}  // namespace korvane::hosts

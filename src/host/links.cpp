#include "host/links.h"

#include "hosts/data/temporary_hosts.h"

namespace korvane::host {

std::optional<hosts::Id> add_link_host(HostStore& store, const LinkTarget& target) {
  return store.update(
      [&](hosts::HostData& data) { return hosts::add_temporary_host(data, target.host, {.from_link = true}); });
}

}  // namespace korvane::host

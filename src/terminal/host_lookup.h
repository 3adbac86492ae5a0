#pragma once

// What a remote terminal tab asks of the hosts store about its host. The tab keeps a
// copy of the host from when it opened; its menu and buttons follow what the store holds
// now, so a host deleted meanwhile loses the entries that would act on it.

#include <cstdint>
#include <optional>

namespace korvane::terminal {

struct FoundHost {
  bool is_ssh = true;
  bool saved = true;  // false: a temporary host (quick connect, a link)
  bool operator==(const FoundHost&) const = default;
};

class HostLookup {
 public:
  virtual ~HostLookup() = default;
  // The saved hosts first, then the temporary ones; none when the store holds neither.
  virtual std::optional<FoundHost> find_host(std::uint64_t host_id) const = 0;
};

}  // namespace korvane::terminal

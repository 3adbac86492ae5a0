#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/model/records.h"

namespace korvane::hosts {

// Drafts of a new host as the companion and the import start them.
HostInput new_host_draft(std::string address, std::uint16_t port, std::string user, bool no_password,
                         std::optional<Id> group);
HostInput new_telnet_draft();
HostInput new_serial_draft();

// Stores the proxy's user; an empty text leaves the proxy without one.
RouteProxy set_proxy_user(RouteProxy proxy, std::string_view user);

// The first problem of a draft, in the order they are checked.
enum class HostDraftError : std::uint8_t {
  Address,
  Port,
  Device,
  Baud,
  NoJumpHosts,
  DeletedJumpHost,
  ProxyAddress,
  ProxyPort,
  ProxyCommand,
  ProxyCommandNeedsSsh,
};

// Trims the draft's texts, gives an empty name the address (or device), and checks it.
// Addresses must be host names or IP literals: they reach proxy commands and peers.
std::expected<HostInput, HostDraftError> check_host_draft(HostInput draft);

}  // namespace korvane::hosts

#pragma once

// What the context menu of a terminal on a saved host offers, and how a dropped path is
// typed; the view turns the items into its menu entries.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/engine.h"

namespace korvane::terminal {

enum class ConnectionKind : std::uint8_t { Ssh = 0, Telnet = 1, Serial = 2 };

struct RemoteMenuItem {
  std::string label_key;
  std::string icon;
  std::string action;
  std::uint64_t id = 0;  // the host's or the terminal's
  bool enabled = true;
  bool operator==(const RemoteMenuItem&) const = default;
};

// The address group: copy address (not for serial lines, only while the host exists)
// and copy id.
std::vector<RemoteMenuItem> address_menu_items(std::uint64_t host_id, ConnectionKind kind, bool host_found,
                                               bool address_is_ip);
// The connection group: open SFTP (SSH only), reconnect, disconnect (while starting or running).
std::vector<RemoteMenuItem> connection_menu_items(std::uint64_t terminal_id, ConnectionKind kind,
                                                  LifecycleState lifecycle);

// Whether a host's address (trimmed, brackets of an IPv6 literal removed) is an IP address.
bool address_is_ip(std::string_view address);

// A dropped path as one word for a POSIX shell, then a blank: bare when it holds only
// letters, digits and "-./:_"; with control characters as $'...'; otherwise in single
// quotes with each ' written '\''.
std::string quote_dropped_path(std::string_view path);

}  // namespace korvane::terminal

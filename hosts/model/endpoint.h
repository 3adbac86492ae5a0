#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/model/records.h"

namespace korvane::hosts {

// "user@address:port" for SSH, "address:port" for telnet, "device · 115200 8N1" for serial.
std::string format_host_endpoint(const Host& host);
// The address with its port; IPv6 literals in brackets.
std::string format_address_port(std::string_view address, std::uint16_t port);
std::string forward_summary(const Forward& forward);
std::string forward_label(const Forward& forward);

// The editable fields of a forward, as the forward dialog starts from them.
struct ForwardDraft {
  std::optional<ForwardTarget> target;
  std::string bind_host;
  std::uint16_t bind_port = 0;
  Id host_id = 0;
  std::string name;
  ForwardKind kind = ForwardKind::Local;
  bool auto_start = false;
  bool operator==(const ForwardDraft&) const = default;
};
ForwardDraft forward_input(const Forward& forward);

}  // namespace korvane::hosts

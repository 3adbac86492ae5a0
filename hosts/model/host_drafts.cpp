/*
 * Builds starting HostInput values and validates filled-in ones. The telnet and serial starters go
 * through new_host_draft and then swap the protocol. check_host_draft works on its own copy: it
 * trims the texts, checks the host's own fields, then passes the route to check_route, which trims
 * and checks it in place. The first failure ends the check, so the caller gets either the whole
 * cleaned draft or a single error.
 */
#include "hosts/model/host_drafts.h"

#include <algorithm>

#include "hosts/model/address.h"
#include "hosts/model/host_rules.h"

namespace korvane::hosts {

HostInput new_host_draft(std::string address, std::uint16_t port, std::string user, bool no_password,
                         std::optional<Id> group) {
  HostInput in;
  in.address = std::move(address);
  in.port = port;
  in.username = std::move(user);
  in.no_password = no_password;
  in.group_id = group;
  return in;
}

HostInput new_telnet_draft() {
  HostInput in = new_host_draft("", 23, "", true, std::nullopt);
  in.protocol = ProtocolTelnet{};
  return in;
}

HostInput new_serial_draft() {
  // check_host_draft does not look at the port of a serial draft, so 22 merely fills the field.
  HostInput in = new_host_draft("", 22, "", true, std::nullopt);
  in.protocol = SerialSettings{};
  return in;
}

RouteProxy set_proxy_user(RouteProxy proxy, std::string_view user) {
  if (user.empty())
    proxy.username.reset();
  else
    proxy.username = std::string(user);
  return proxy;
}

namespace {

std::optional<HostDraftError> check_route(Route& route, bool ssh) {
  if (auto* jump = std::get_if<RouteJump>(&route)) {
    if (jump->chain.empty()) return HostDraftError::NoJumpHosts;
    if (std::any_of(jump->chain.begin(), jump->chain.end(), [](const auto& hop) { return !hop; }))
      return HostDraftError::DeletedJumpHost;
  } else if (auto* proxy = std::get_if<RouteProxy>(&route)) {
    proxy->host = bare_host_address(trim_copy(proxy->host));
    // Trimming can leave nothing: a user of two spaces ends up as no user at all, and
    // host_secret_keys then lists no proxy password.
    if (proxy->username) *proxy = set_proxy_user(*proxy, trim_copy(*proxy->username));
    if (!is_valid_host_address(proxy->host)) return HostDraftError::ProxyAddress;
    if (proxy->port == 0) return HostDraftError::ProxyPort;
  } else if (auto* command = std::get_if<RouteProxyCommand>(&route)) {
    command->command = trim_copy(command->command);
    if (command->command.empty()) return HostDraftError::ProxyCommand;
    // Tested after the empty check, so an empty command on a telnet host reports ProxyCommand.
    if (!ssh) return HostDraftError::ProxyCommandNeedsSsh;
  }
  return std::nullopt;
}

}  // namespace

std::expected<HostInput, HostDraftError> check_host_draft(HostInput d) {
  d.name = trim_copy(d.name);
  d.address = trim_copy(d.address);
  d.username = trim_copy(d.username);
  if (auto* telnet = std::get_if<ProtocolTelnet>(&d.protocol)) {
    telnet->user_prompt = trim_copy(telnet->user_prompt);
    telnet->pass_prompt = trim_copy(telnet->pass_prompt);
  }
  if (const auto* serial = std::get_if<SerialSettings>(&d.protocol)) {
    // A serial host keeps its device in the address field, so the host name rules do not apply
    // here.
    if (d.address.empty()) return std::unexpected(HostDraftError::Device);
    if (serial->baud == 0) return std::unexpected(HostDraftError::Baud);
  } else {
    if (!is_valid_host_address(d.address)) return std::unexpected(HostDraftError::Address);
    d.address = bare_host_address(d.address);
    if (d.port == 0) return std::unexpected(HostDraftError::Port);
  }
  // Must follow the address clean-up. A nameless serial draft with address " /dev/ttyS0 " is named
  // "/dev/ttyS0".
  if (d.name.empty()) d.name = d.address;
  if (auto problem = check_route(d.route, std::holds_alternative<ProtocolSsh>(d.protocol)))
    return std::unexpected(*problem);
  return d;
}

}  // namespace korvane::hosts

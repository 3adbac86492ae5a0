/*
 * Converts between a Host and the flat HostRow: host_row spreads the route and protocol variants
 * over plain columns, and fill_host puts them together again. The two directions must agree on
 * every text code and on what an empty column means. Writing stores some settings for SSH hosts
 * only, and reading replaces unknown codes and out-of-range serial values with defaults.
 */
#include "hosts/database/host_row.h"

#include <utility>

#include "hosts/model/codes.h"
#include "sync/record_data.h"

namespace korvane::hosts {
namespace {

// Lets an empty prompt be stored as no value; protocol_of turns that back into an empty text.
std::optional<std::string> non_empty(const std::string& s) {
  return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

// Sets just the columns of the route in use, so the row must be fresh or the columns of an earlier
// route would remain. The last branch relies on RouteProxyCommand being the one alternative left,
// since std::get throws for another.
void put_route(const Route& route, HostRow& r) {
  if (std::holds_alternative<RouteDirect>(route)) {
    r.route = "direct";
  } else if (std::holds_alternative<RouteJump>(route)) {
    r.route = "jump";
  } else if (const auto* p = std::get_if<RouteProxy>(&route)) {
    r.route = "proxy";
    r.proxy_kind = std::string(proxy_kind_code(p->kind));
    r.proxy_host = p->host;
    r.proxy_port = p->port;
    r.proxy_username = p->username;
  } else {
    r.route = "proxy-command";
    r.proxy_command = std::get<RouteProxyCommand>(route).command;
  }
}

void put_protocol(const Protocol& protocol, HostRow& r) {
  if (const auto* s = std::get_if<SerialSettings>(&protocol)) {
    r.protocol = "serial";
    r.serial_baud = s->baud;
    r.serial_data_bits = s->data_bits;
    r.serial_parity = std::string(parity_code(s->parity));
    r.serial_stop_bits = s->stop_bits;
    r.serial_flow = std::string(flow_code(s->flow));
  } else if (const auto* t = std::get_if<ProtocolTelnet>(&protocol)) {
    r.protocol = "telnet";
    r.telnet_user_prompt = non_empty(t->user_prompt);
    r.telnet_pass_prompt = non_empty(t->pass_prompt);
  } else {
    r.protocol = "ssh";
  }
}

// Moves texts out of the row, so it can be called once per row. A proxy lacking its kind, host or
// port reads as direct.
Route route_of(HostRow& r) {
  if (r.route == "jump") return RouteJump{};
  const auto& kind = r.proxy_kind;
  if (r.route == "proxy" && kind && r.proxy_host && r.proxy_port && (*kind == "http" || *kind == "socks5")) {
    RouteProxy p;
    p.kind = *kind == "socks5" ? ProxyKind::Socks5 : ProxyKind::Http;
    p.host = std::move(*r.proxy_host);
    p.port = *r.proxy_port;
    if (r.proxy_username && !r.proxy_username->empty()) p.username = std::move(r.proxy_username);
    return p;
  }
  if (r.route == "proxy-command" && r.proxy_command) return RouteProxyCommand{std::move(*r.proxy_command)};
  return RouteDirect{};
}

SerialSettings serial_of(const HostRow& r) {
  SerialSettings s;
  if (r.serial_baud) s.baud = *r.serial_baud;
  const auto& bits = r.serial_data_bits;
  // Checked before the narrowing cast, so 261 is refused and does not wrap to 5.
  if (bits && *bits >= 5 && *bits <= 8) s.data_bits = static_cast<std::uint8_t>(*bits);
  if (r.serial_parity == "odd") s.parity = Parity::Odd;
  if (r.serial_parity == "even") s.parity = Parity::Even;
  const auto& stop = r.serial_stop_bits;
  if (stop && (*stop == 1 || *stop == 2)) s.stop_bits = static_cast<std::uint8_t>(*stop);
  if (r.serial_flow == "rts-cts") s.flow = FlowControl::Hardware;
  if (r.serial_flow == "xon-xoff") s.flow = FlowControl::Software;
  return s;
}

Protocol protocol_of(HostRow& r) {
  if (r.protocol == "serial") return serial_of(r);
  if (r.protocol == "telnet")
    return ProtocolTelnet{r.telnet_user_prompt.value_or(""), r.telnet_pass_prompt.value_or("")};
  return ProtocolSsh{};
}

}  // namespace

HostRow host_row(const Host& h) {
  HostRow r;
  // Gates the settings that are stored for SSH only; a telnet host that still carries login
  // commands gets a row without them.
  bool ssh = h.is_ssh();
  r.id = h.id;
  r.public_id = h.public_id;
  r.group_id = h.group_id;
  r.sort_order = h.sort_order;
  r.name = h.name;
  r.address = h.address;
  r.port = h.port;
  // A credential link outranks the no-password flag: a host with both is stored as "credential"
  // and comes back with the flag off.
  r.auth = h.credential_id ? "credential" : h.no_password ? "no-password" : "password";
  if (!h.credential_id) r.username = h.username;
  r.credential_id = h.credential_id;
  // Kept only when the name differs in origin from the credential's. A linked host with its own
  // name "ops" gets a NULL username and "ops" here, and fill_host reads "ops" back; a host that
  // follows its credential stores neither.
  if (h.credential_id && !h.username_follows_credential && !h.username.empty()) r.credential_username = h.username;
  put_route(h.route, r);
  r.notes = h.notes;
  if (h.os) r.os = std::string(os_code(*h.os));
  put_protocol(h.protocol, r);
  r.sidebar_tool = h.sidebar_tool;
  r.edited_ms = h.edited_ms;
  // Written only when set, so that "unset" stays distinct from off, which is stored as 0.
  if (h.directory_follow) r.directory_follow = std::int64_t{*h.directory_follow};
  if (ssh && h.one_time_code.on) {
    r.one_time_code = true;
    if (h.one_time_code.prompt && !h.one_time_code.prompt->empty()) r.one_time_code_prompt = h.one_time_code.prompt;
  }
  if (ssh) r.login_commands = h.login_commands;
  r.sync_browsing = h.sync_browsing;
  r.legacy_algorithms = ssh && h.legacy_algorithms;
  r.backspace = std::string(backspace_code(h.backspace));
  r.shell_only = ssh && h.shell_only;
  r.line_delay_ms = h.line_delay_ms;
  r.character_delay_ms = h.character_delay_ms;
  if (ssh && h.history_file && sync::is_valid_history_file(*h.history_file)) r.history_file = h.history_file;
  return r;
}

// Consumes the row, whose texts are moved into the host. Optional settings without a value are not
// assigned, so the host should be a fresh record.
void fill_host(HostRow&& r, Host& h) {
  h.id = r.id;
  h.public_id = r.public_id.value_or("");
  h.group_id = r.group_id;
  h.name = std::move(r.name);
  h.address = std::move(r.address);
  h.port = r.port;
  h.no_password = r.auth == "no-password";
  h.username = r.username ? std::move(*r.username) : r.credential_username.value_or("");
  h.credential_id = r.credential_id;
  h.route = route_of(r);
  h.notes = std::move(r.notes);
  if (r.os) h.os = canonical_os_name(*r.os);
  h.protocol = protocol_of(r);
  h.sidebar_tool = std::move(r.sidebar_tool);
  h.sort_order = r.sort_order;
  h.edited_ms = r.edited_ms;
  if (r.directory_follow) h.directory_follow = *r.directory_follow != 0;
  h.one_time_code = r.one_time_code ? OneTimeCode{true, std::move(r.one_time_code_prompt)} : OneTimeCode{};
  h.login_commands = std::move(r.login_commands);
  h.sync_browsing = r.sync_browsing;
  h.legacy_algorithms = r.legacy_algorithms;
  h.backspace = r.backspace == "control-h" ? BackspaceMode::ControlH : BackspaceMode::Delete;
  h.shell_only = r.shell_only;
  h.line_delay_ms = r.line_delay_ms;
  h.character_delay_ms = r.character_delay_ms;
  // Checked again on the way in, so a stored name that does not pass is dropped and the rest of
  // the host is kept.
  if (r.history_file && sync::is_valid_history_file(*r.history_file)) h.history_file = std::move(r.history_file);
}

}  // namespace korvane::hosts

#include "cli/fields.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <span>

#include "json/reader.h"

namespace korvane::cli {
namespace {

std::string name_list(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) out += fmt::format("{}`{}`", i ? ", " : "", names[i]);
  return out;
}

// The members' values by position; elements beyond `members` are counted, then refused.
void read_positions(json::Reader& r, std::string_view type, std::size_t members,
                    const std::function<void(std::size_t)>& read) {
  std::size_t given = 0;
  r.read_elements(type, [&](std::size_t at) {
    ++given;
    if (at < members)
      read(at);
    else
      r.skip_value();
  });
  if (given > members)
    r.fail(fmt::format("invalid length {}, expected {} in sequence", given, json::describe_elements(members)));
}

// An object read member by member, or an array of the members' values in order with
// missing trailing ones not given. `names` are the names a message lists; `slots` gives
// each name's member (two names may share one), which `read` then reads.
void read_record(json::Reader& r, std::string_view type, std::span<const std::string_view> names,
                 std::span<const std::size_t> slots, const std::function<void(std::size_t)>& read,
                 std::string_view tag = {}) {
  if (tag.empty() && r.peek_ws() == '[') {
    std::vector<std::size_t> order;
    for (const std::size_t slot : slots)
      if (order.empty() || order.back() != slot) order.push_back(slot);
    read_positions(r, type, order.size(), [&](std::size_t at) { read(order[at]); });
    return;
  }
  if (r.peek_ws() != '{') r.fail_invalid_type(type);
  std::vector<bool> seen(names.size(), false);
  r.read_members(type, [&](const std::string& key) {
    if (!tag.empty() && key == tag) {
      r.skip_value();
      return;
    }
    std::size_t at = names.size();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == key) at = i;
    if (at == names.size()) r.fail(fmt::format("unknown field `{}`, expected {}", key, name_list(names)));
    const std::size_t slot = slots[at];
    if (seen[slot]) r.fail(fmt::format("duplicate field `{}`", names[slot]));
    seen[slot] = true;
    read(slot);
  });
}

void read_record(json::Reader& r, std::string_view type, std::span<const std::string_view> names,
                 const std::function<void(std::size_t)>& read, std::string_view tag = {}) {
  std::vector<std::size_t> slots(names.size());
  for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = i;
  read_record(r, type, names, slots, read, tag);
}

template <class T>
T read_unsigned(json::Reader& r, std::string_view width) {
  const auto c = r.peek_ws();
  if (!c || (*c != '-' && (*c < '0' || *c > '9'))) r.fail_invalid_type(width);
  const nlohmann::json value = r.read_any();
  if (value.is_number_float())
    r.fail(fmt::format("invalid type: floating point `{}`, expected {}", json::describe_float(value.get<double>()),
                       width));
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<T>::max())
    return static_cast<T>(value.get<std::uint64_t>());
  r.fail(fmt::format("invalid value: integer `{}`, expected {}", value.dump(), width));
}

// A listed value as a string, or as an object of one member named so whose value is null
// or empty.
template <class E>
E read_choice(json::Reader& r, std::span<const std::string_view> names) {
  const auto c = r.peek_ws();
  if (c == '"') return static_cast<E>(r.read_choice(names));
  if (c != '{') r.fail_invalid_type("string or map");
  const nlohmann::ordered_json value = r.read_any_unique();
  if (value.size() != 1) r.fail("invalid value: map, expected map with a single key");
  const std::string key = value.begin().key();
  const auto& inner = value.begin().value();
  if (!inner.is_null() && !(inner.is_object() && inner.empty()))
    r.fail(fmt::format("invalid type: {}, expected unit", inner.is_object() ? "map" : inner.type_name()));
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == key) return static_cast<E>(i);
  r.fail(fmt::format("unknown variant `{}`, expected {}", key, name_list(names)));
}

std::optional<std::string> read_text(json::Reader& r) {
  if (r.take_null()) return std::nullopt;
  return r.read_string();
}

NullableField<std::string> read_nullable_text(json::Reader& r) {
  if (r.take_null()) return std::optional<std::string>();
  return std::optional<std::string>(r.read_string());
}

// A secret of the wrong type is named by its kind alone: the refusal is shown and may be
// kept where the command's output goes.
base::SecretString read_secret(json::Reader& r) {
  const auto c = r.peek_ws();
  if (c && *c != '"') {
    const char* kind = *c == '[' ? "sequence" : *c == '{' ? "map" : (*c == 't' || *c == 'f') ? "boolean" : "number";
    r.skip_value();
    r.fail(fmt::format("invalid type: {}, expected a string", kind));
  }
  std::string text = r.read_string();
  base::SecretString out(text);
  base::wipe_string(text);
  return out;
}

NullableField<base::SecretString> read_nullable_secret(json::Reader& r) {
  if (r.take_null()) return std::optional<base::SecretString>();
  return std::optional<base::SecretString>(read_secret(r));
}

constexpr std::string_view kProtocols[] = {"ssh", "telnet", "serial"};
constexpr std::string_view kAuths[] = {"password", "credential", "no_password"};
constexpr std::string_view kProxyKinds[] = {"http", "socks5"};
constexpr std::string_view kParities[] = {"none", "odd", "even"};
constexpr std::string_view kFlows[] = {"none", "rts_cts", "xon_xoff"};
constexpr std::string_view kRouteKinds[] = {"direct", "jump", "proxy"};
constexpr std::string_view kCredentialKinds[] = {"password", "key", "agent"};

SerialFields read_serial(json::Reader& r) {
  constexpr std::string_view kNames[] = {"device", "baud", "data_bits", "parity", "stop_bits", "flow_control"};
  SerialFields f;
  read_record(r, "struct SerialFields", kNames, [&](std::size_t m) {
    if (r.take_null()) return;
    switch (m) {
      case 0: f.device = r.read_string(); break;
      case 1: f.baud = read_unsigned<std::uint32_t>(r, "u32"); break;
      case 2: f.data_bits = read_unsigned<std::uint8_t>(r, "u8"); break;
      case 3: f.parity = read_choice<ParityField>(r, kParities); break;
      case 4: f.stop_bits = read_unsigned<std::uint8_t>(r, "u8"); break;
      default: f.flow_control = read_choice<FlowControlField>(r, kFlows); break;
    }
  });
  return f;
}

TelnetFields read_telnet(json::Reader& r) {
  constexpr std::string_view kNames[] = {"user_prompt", "password_prompt"};
  TelnetFields f;
  read_record(r, "struct TelnetFields", kNames,
              [&](std::size_t m) { (m == 0 ? f.user_prompt : f.password_prompt) = read_nullable_text(r); });
  return f;
}

std::vector<std::optional<std::string>> read_hops(json::Reader& r) {
  if (r.peek_ws() != '[') r.fail_invalid_type("a sequence");
  std::vector<std::optional<std::string>> hosts;
  r.read_elements("a sequence", [&](std::size_t) {
    if (r.take_null()) {
      hosts.emplace_back();
      return;
    }
    if (r.peek_ws() != '"') r.fail_invalid_type("a string");
    hosts.emplace_back(r.read_string());
  });
  return hosts;
}

constexpr std::string_view kProxyMembers[] = {"kind", "host", "port", "user", "password"};

void read_proxy_member(json::Reader& r, route_fields::Proxy& proxy, std::size_t m) {
  switch (m) {
    case 0: proxy.kind = read_choice<ProxyKindField>(r, kProxyKinds); break;
    case 1: proxy.host = r.read_string(); break;
    case 2: proxy.port = read_unsigned<std::uint16_t>(r, "u16"); break;
    case 3: proxy.user = read_text(r); break;
    default: proxy.password = read_nullable_secret(r); break;
  }
}

route_fields::Jump read_jump(std::size_t at, std::string_view text) {
  constexpr std::string_view kNames[] = {"hosts"};
  std::optional<route_fields::Jump> jump;
  json::Reader members(text, at);
  read_record(
      members, "struct variant RouteFields::Jump", kNames,
      [&](std::size_t) { jump.emplace().hosts = read_hops(members); }, "type");
  if (!jump) members.fail("missing field `hosts`");
  return std::move(*jump);
}

route_fields::Proxy read_proxy(std::size_t at, std::string_view text) {
  route_fields::Proxy proxy;
  bool host = false, port = false;
  json::Reader members(text, at);
  read_record(
      members, "struct variant RouteFields::Proxy", kProxyMembers,
      [&](std::size_t m) {
        read_proxy_member(members, proxy, m);
        host = host || m == 1;
        port = port || m == 2;
      },
      "type");
  if (!host) members.fail("missing field `host`");
  if (!port) members.fail("missing field `port`");
  return proxy;
}

std::size_t read_route_kind(json::Reader& r) {
  const auto c = r.peek_ws();
  if (c == '"') return r.read_choice(kRouteKinds);
  if (!c || *c < '0' || *c > '9') r.fail_invalid_type("variant identifier");
  const auto index = read_unsigned<std::uint64_t>(r, "variant identifier");
  if (index > 2) r.fail(fmt::format("invalid value: integer `{}`, expected variant index 0 <= i < 3", index));
  return index;
}

// [kind, the kind's members in order]: a jump route needs its hops, a proxy route its
// host and port; only the proxy's user and password may be left off.
RouteFields read_route_array(json::Reader& r) {
  constexpr std::size_t kMembers[] = {0, 1, 5};
  std::optional<std::size_t> kind;
  route_fields::Jump jump;
  route_fields::Proxy proxy;
  std::size_t given = 0;
  r.read_elements("internally tagged enum RouteFields", [&](std::size_t at) {
    if (at == 0) {
      kind = read_route_kind(r);
      return;
    }
    if (++given > kMembers[*kind])
      r.skip_value();
    else if (*kind == 1)
      jump.hosts = read_hops(r);
    else
      read_proxy_member(r, proxy, given - 1);
  });
  if (!kind) r.fail("missing field `type`");
  if (given > kMembers[*kind])
    r.fail(fmt::format("invalid length {}, expected {} in sequence", given, json::describe_elements(kMembers[*kind])));
  if (*kind == 0) return route_fields::Direct{};
  if (*kind == 1) {
    if (given == 0) r.fail("invalid length 0, expected struct variant RouteFields::Jump with 1 element");
    return jump;
  }
  // The kind has a default, so the count is that of the members before the first missing
  // required one.
  if (given < 3)
    r.fail(fmt::format("invalid length {}, expected struct variant RouteFields::Proxy with 5 elements",
                       std::max<std::size_t>(given, 1)));
  return proxy;
}

// The kind comes from "type" wherever it stands; the route's own members are read after,
// from the same object, with the kind's member list.
RouteFields read_route(json::Reader& r, std::string_view text) {
  if (r.peek_ws() == '[') return read_route_array(r);
  if (r.peek_ws() != '{') r.fail_invalid_type("internally tagged enum RouteFields");
  const std::size_t start = r.offset();
  std::optional<std::size_t> kind;
  r.read_members("internally tagged enum RouteFields", [&](const std::string& key) {
    if (key != "type") {
      r.skip_value();
      return;
    }
    if (kind) r.fail("duplicate field `type`");
    kind = read_route_kind(r);
  });
  if (!kind) r.fail("missing field `type`");
  if (*kind == 0) return route_fields::Direct{};
  if (*kind == 1) return read_jump(start, text);
  return read_proxy(start, text);
}

HostFields read_host(json::Reader& r, std::string_view text) {
  constexpr std::string_view kNames[] = {"name", "protocol", "serial", "telnet",     "address",  "host",  "port",
                                         "user", "group",    "auth",   "credential", "password", "route", "notes"};
  constexpr std::size_t kSlots[] = {0, 1, 2, 3, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  HostFields f;
  read_record(r, "struct HostFields", kNames, kSlots, [&](std::size_t m) {
    switch (m) {
      case 0: f.name = read_text(r); break;
      case 1:
        if (!r.take_null()) f.protocol = read_choice<HostProtocolField>(r, kProtocols);
        break;
      case 2:
        if (!r.take_null()) f.serial = read_serial(r);
        break;
      case 3:
        if (!r.take_null()) f.telnet = read_telnet(r);
        break;
      case 5: f.host = read_text(r); break;
      case 6:
        if (!r.take_null()) f.port = read_unsigned<std::uint16_t>(r, "u16");
        break;
      case 7: f.user = read_text(r); break;
      case 8: f.group = read_nullable_text(r); break;
      case 9:
        if (!r.take_null()) f.auth = read_choice<HostAuthField>(r, kAuths);
        break;
      case 10: f.credential = read_nullable_text(r); break;
      case 11: f.password = read_nullable_secret(r); break;
      case 12:
        if (!r.take_null()) f.route = read_route(r, text);
        break;
      default: f.notes = read_text(r); break;
    }
  });
  return f;
}

CredentialFields read_credential(json::Reader& r) {
  constexpr std::string_view kNames[] = {"name", "kind", "user", "password", "key_path", "private_key", "passphrase"};
  CredentialFields f;
  read_record(r, "struct CredentialFields", kNames, [&](std::size_t m) {
    switch (m) {
      case 0: f.name = read_text(r); break;
      case 1:
        if (!r.take_null()) f.kind = read_choice<CredentialKindField>(r, kCredentialKinds);
        break;
      case 2: f.user = read_text(r); break;
      case 3: f.password = read_nullable_secret(r); break;
      case 4:
        if (r.take_null()) break;
        if (r.peek_ws() != '"') r.fail_invalid_type("path string");
        f.key_path = r.read_string();
        break;
      case 5:
        if (!r.take_null()) f.private_key = read_secret(r);
        break;
      default: f.passphrase = read_nullable_secret(r); break;
    }
  });
  return f;
}

template <class F>
auto read_whole(std::string_view text, F read)
    -> std::expected<decltype(read(std::declval<json::Reader&>())), std::string> {
  json::Reader reader(text);
  try {
    auto out = read(reader);
    reader.expect_end();
    return out;
  } catch (const json::ReadFailure& failure) {
    return std::unexpected(failure.text());
  }
}

}  // namespace

std::expected<HostFields, std::string> read_cli_host_fields(std::string_view text) {
  return read_whole(text, [text](json::Reader& r) { return read_host(r, text); });
}

std::expected<CredentialFields, std::string> read_cli_credential_fields(std::string_view text) {
  return read_whole(text, read_credential);
}

}  // namespace korvane::cli

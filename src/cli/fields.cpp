#include "cli/fields.h"

#include <fmt/format.h>

#include <array>
#include <functional>
#include <limits>
#include <span>

#include "settings/json_reader.h"

namespace korvane::cli {
namespace {

namespace json = settings::json;

std::string name_list(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) out += fmt::format("{}`{}`", i ? ", " : "", names[i]);
  return out;
}

// An object read member by member. `names` are the names a message lists; `slots` gives
// each name's member (two names may share one), which `read` then reads.
void read_record(json::Reader& r, std::string_view type, std::span<const std::string_view> names,
                 std::span<const std::size_t> slots, const std::function<void(std::size_t)>& read,
                 std::string_view tag = {}) {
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

route_fields::Jump read_jump(std::size_t at, std::string_view text) {
  constexpr std::string_view kNames[] = {"hosts"};
  std::optional<route_fields::Jump> jump;
  json::Reader members(text, at);
  read_record(
      members, "struct variant RouteFields::Jump", kNames,
      [&](std::size_t) {
        jump.emplace();
        if (members.peek_ws() != '[') members.fail_invalid_type("a sequence");
        members.read_elements("a sequence", [&](std::size_t) {
          if (members.take_null()) {
            jump->hosts.emplace_back();
            return;
          }
          if (members.peek_ws() != '"') members.fail_invalid_type("a string");
          jump->hosts.emplace_back(members.read_string());
        });
      },
      "type");
  if (!jump) members.fail("missing field `hosts`");
  return std::move(*jump);
}

route_fields::Proxy read_proxy(std::size_t at, std::string_view text) {
  constexpr std::string_view kNames[] = {"kind", "host", "port", "user", "password"};
  route_fields::Proxy proxy;
  bool host = false, port = false;
  json::Reader members(text, at);
  read_record(
      members, "struct variant RouteFields::Proxy", kNames,
      [&](std::size_t m) {
        switch (m) {
          case 0: proxy.kind = read_choice<ProxyKindField>(members, kProxyKinds); break;
          case 1:
            proxy.host = members.read_string();
            host = true;
            break;
          case 2:
            proxy.port = read_unsigned<std::uint16_t>(members, "u16");
            port = true;
            break;
          case 3: proxy.user = read_text(members); break;
          default: proxy.password = read_nullable_secret(members); break;
        }
      },
      "type");
  if (!host) members.fail("missing field `host`");
  if (!port) members.fail("missing field `port`");
  return proxy;
}

// The kind comes from "type" wherever it stands; the route's own members are read after,
// from the same object, with the kind's member list.
RouteFields read_route(json::Reader& r, std::string_view text) {
  if (r.peek_ws() != '{') r.fail_invalid_type("internally tagged enum RouteFields");
  const std::size_t start = r.offset();
  std::optional<std::size_t> kind;
  r.read_members("internally tagged enum RouteFields", [&](const std::string& key) {
    if (key != "type") {
      r.skip_value();
      return;
    }
    if (kind) r.fail("duplicate field `type`");
    const auto c = r.peek_ws();
    if (c == '"') {
      kind = r.read_choice(kRouteKinds);
    } else if (c && *c >= '0' && *c <= '9') {
      const auto index = read_unsigned<std::uint64_t>(r, "variant identifier");
      if (index > 2) r.fail(fmt::format("invalid value: integer `{}`, expected variant index 0 <= i < 3", index));
      kind = index;
    } else {
      r.fail_invalid_type("variant identifier");
    }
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

#include "sync/record_data.h"

#include <array>
#include <set>
#include <utility>

#include "base/try.h"
#include "sync/hex.h"
#include "sync/json_shape.h"

namespace korvane::sync {

namespace {

using Fault = std::string;
template <class T>
using Read = std::expected<T, Fault>;

constexpr std::size_t kSecretMax = 65536;

std::unexpected<Fault> fail(std::string text) {
  return std::unexpected(std::move(text));
}

std::string range_text(std::string_view name, std::uint64_t low, std::uint64_t high) {
  return std::string(name) + " is not a number from " + std::to_string(low) + " to " + std::to_string(high);
}

bool is_rule_id(std::string_view id) {
  if (id.empty() || id.size() > 16) return false;
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

Read<std::string> read_plain_text(const Json& data, std::string_view name) {
  const Json* value = find_member(data, name);
  if (value == nullptr || !value->is_string()) return fail(std::string(name) + " is not text");
  return value->get<std::string>();
}

Read<std::string> read_text_field(const Json& data, std::string_view name) {
  KORVANE_TRY(text, read_plain_text(data, name));
  if (text.empty()) return fail(std::string(name) + " is empty");
  return text;
}

Read<std::optional<std::string>> read_optional_text(const Json& data, std::string_view name) {
  const Json* value = find_member(data, name);
  if (value != nullptr && value->is_null()) return std::optional<std::string>{};
  KORVANE_TRY(text, read_plain_text(data, name));
  return std::optional<std::string>{std::move(text)};
}

Read<std::optional<std::string>> read_optional_nonempty_text(const Json& data, std::string_view name) {
  KORVANE_TRY(text, read_optional_text(data, name));
  if (text && text->empty()) return fail(std::string(name) + " is empty");
  return text;
}

Read<std::optional<std::string>> read_optional_id(const Json& data, std::string_view name) {
  KORVANE_TRY(text, read_optional_text(data, name));
  if (text && !is_record_id(*text)) return fail(std::string(name) + " is not an id");
  return text;
}

Read<std::uint64_t> read_bounded(const Json* value, std::string_view name, std::uint64_t low, std::uint64_t high) {
  if (value == nullptr || !is_json_integer(*value)) return fail(range_text(name, low, high));
  const auto number = value->get<std::uint64_t>();
  if (number < low || number > high) return fail(range_text(name, low, high));
  return number;
}

Read<std::uint16_t> read_number_field(const Json& data, std::string_view name) {
  KORVANE_TRY(port, read_bounded(find_member(data, name), name, 1, 65535));
  return static_cast<std::uint16_t>(port);
}

Read<std::int64_t> read_sort_order(const Json& data) {
  const Json* value = find_member(data, "sort_order");
  if (value == nullptr || !value->is_number_integer()) return fail("sort_order is not a number");
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    return fail("sort_order is not a number");
  }
  return value->get<std::int64_t>();
}

Read<std::int64_t> read_optional_sort_order(const Json& data) {
  if (find_member(data, "sort_order") == nullptr) return std::int64_t{0};
  return read_sort_order(data);
}

Read<bool> read_flag(const Json* value, std::string_view name) {
  if (value == nullptr || !value->is_boolean()) return fail(std::string(name) + " is not true or false");
  return value->get<bool>();
}

// An optional flag: absent gives false.
Read<bool> read_optional_flag(const Json& data, std::string_view name) {
  const Json* value = find_member(data, name);
  if (value == nullptr) return false;
  return read_flag(value, name);
}

template <class Enum, std::size_t N>
Read<Enum> read_choice(const Json& data, std::string_view name,
                       const std::array<std::pair<std::string_view, Enum>, N>& choices) {
  KORVANE_TRY(text, read_plain_text(data, name));
  for (const auto& [wire, value] : choices) {
    if (text == wire) return value;
  }
  return fail("unknown " + std::string(name) + " " + text);
}

Read<base::SecretString> read_secret_value(const Json& data) {
  // Copied once, straight from the record into wiped memory: a std::string on the way
  // would leave its short buffer behind in each result it passes through.
  const Json* value = find_member(data, "value");
  if (value == nullptr || !value->is_string()) return fail("value is not text");
  const std::string& text = value->get_ref<const std::string&>();
  if (text.empty()) return fail("value is empty");
  if (text.size() > kSecretMax) return fail("value is too long");
  return base::SecretString(text);
}

constexpr std::array kCredentialKinds = {std::pair{std::string_view("password"), CredentialKind::password},
                                         std::pair{std::string_view("key"), CredentialKind::key},
                                         std::pair{std::string_view("agent"), CredentialKind::agent}};
constexpr std::array kForwardKinds = {std::pair{std::string_view("local"), ForwardKind::local},
                                      std::pair{std::string_view("remote"), ForwardKind::remote},
                                      std::pair{std::string_view("dynamic"), ForwardKind::dynamic}};
constexpr std::array kProtocols = {std::pair{std::string_view("anthropic"), ProviderProtocol::anthropic},
                                   std::pair{std::string_view("openai"), ProviderProtocol::openai},
                                   std::pair{std::string_view("openai_responses"), ProviderProtocol::openai_responses}};
constexpr std::array kAuths = {std::pair{std::string_view("password"), HostAuth::password},
                               std::pair{std::string_view("no-password"), HostAuth::no_password},
                               std::pair{std::string_view("credential"), HostAuth::credential}};
constexpr std::array kProxyKinds = {std::pair{std::string_view("http"), ProxyKind::http},
                                    std::pair{std::string_view("socks5"), ProxyKind::socks5}};
constexpr std::array kBackspaces = {std::pair{std::string_view("delete"), BackspaceKey::del},
                                    std::pair{std::string_view("control-h"), BackspaceKey::control_h}};

template <class Enum, std::size_t N>
std::string_view wire_of(Enum value, const std::array<std::pair<std::string_view, Enum>, N>& choices) {
  for (const auto& [wire, choice] : choices) {
    if (choice == value) return wire;
  }
  return {};
}

Read<RecordData> read_group(const Json& data) {
  KORVANE_TRY(name, read_text_field(data, "name"));
  KORVANE_TRY(parent, read_optional_id(data, "parent"));
  KORVANE_TRY(sort_order, read_sort_order(data));
  return SyncedGroup{std::move(name), std::move(parent), sort_order};
}

Read<RecordData> read_credential(const Json& data) {
  KORVANE_TRY(name, read_text_field(data, "name"));
  KORVANE_TRY(kind, read_choice(data, "kind", kCredentialKinds));
  KORVANE_TRY(username, read_plain_text(data, "username"));
  KORVANE_TRY(sort_order, read_sort_order(data));
  return SyncedCredential{std::move(name), kind, std::move(username), sort_order};
}

Read<std::string> read_owner(const Json& data, std::string_view missing) {
  KORVANE_TRY(host, read_optional_id(data, "host"));
  if (!host) return fail(std::string(missing));
  return std::move(*host);
}

Read<RecordData> read_bookmark(const Json& data) {
  KORVANE_TRY(host, read_owner(data, "a bookmark has no host"));
  KORVANE_TRY(path, read_plain_text(data, "path"));
  KORVANE_TRY(sort_order, read_sort_order(data));
  return SyncedBookmark{std::move(host), std::move(path), sort_order};
}

Read<RecordData> read_forward(const Json& data) {
  SyncedForward forward;
  KORVANE_TRY(kind, read_choice(data, "kind", kForwardKinds));
  forward.kind = kind;
  KORVANE_TRY(target_host, read_optional_text(data, "target_host"));
  forward.target_host = std::move(target_host);
  const bool dynamic = kind == ForwardKind::dynamic;
  const Json* port = find_member(data, "target_port");
  if (port != nullptr && port->is_null()) {
    if (!dynamic || forward.target_host) return fail("a dynamic forward has no target, the others one");
  } else {
    KORVANE_TRY(target_port, read_number_field(data, "target_port"));
    if (dynamic || !forward.target_host) return fail("a dynamic forward has no target, the others one");
    forward.target_port = target_port;
  }
  KORVANE_TRY(host, read_owner(data, "a forward has no host"));
  KORVANE_TRY(name, read_plain_text(data, "name"));
  KORVANE_TRY(bind_host, read_plain_text(data, "bind_host"));
  KORVANE_TRY(bind_port, read_number_field(data, "bind_port"));
  KORVANE_TRY(sort_order, read_sort_order(data));
  forward.host = std::move(host);
  forward.name = std::move(name);
  forward.bind_host = std::move(bind_host);
  forward.bind_port = bind_port;
  forward.sort_order = sort_order;
  return forward;
}

Read<RecordData> read_snippet_category(const Json& data) {
  KORVANE_TRY(name, read_text_field(data, "name"));
  std::optional<std::string> parent;
  if (find_member(data, "parent") != nullptr) {
    KORVANE_TRY(read_parent, read_optional_id(data, "parent"));
    parent = std::move(read_parent);
  }
  KORVANE_TRY(sort_order, read_optional_sort_order(data));
  return SyncedSnippetCategory{std::move(name), std::move(parent), sort_order};
}

Read<SnippetScope> read_scope(const Json& data) {
  KORVANE_TRY(scope, read_plain_text(data, "scope"));
  if (scope != "all" && scope != "group" && scope != "host") return fail("unknown snippet scope " + scope);
  KORVANE_TRY(id, read_optional_id(data, "scope_id"));
  if (scope == "all") {
    if (id) return fail("an all-hosts snippet has a scope");
    return snippet_scope::All{};
  }
  if (!id) return fail("no scope " + scope);
  if (scope == "group") return snippet_scope::Group{std::move(*id)};
  return snippet_scope::Host{std::move(*id)};
}

Read<RecordData> read_snippet(const Json& data) {
  KORVANE_TRY(category, read_optional_id(data, "category"));
  KORVANE_TRY(name, read_text_field(data, "name"));
  KORVANE_TRY(command, read_text_field(data, "command"));
  KORVANE_TRY(scope, read_scope(data));
  KORVANE_TRY(run_on_click, read_flag(find_member(data, "run_on_click"), "run_on_click"));
  KORVANE_TRY(sort_order, read_optional_sort_order(data));
  return SyncedSnippet{std::move(category), std::move(name), std::move(command),
                       std::move(scope),    run_on_click,    sort_order};
}

Read<std::vector<std::string>> read_models(const Json& data) {
  const Json* models = find_member(data, "models");
  if (models == nullptr || !models->is_array()) return fail("models is not a list");
  if (models->empty()) return fail("models is empty");
  std::vector<std::string> out;
  for (const Json& model : *models) {
    if (!model.is_string() || model.get_ref<const std::string&>().empty())
      return fail("models holds what is not a name");
    out.push_back(model.get<std::string>());
  }
  return out;
}

Read<std::optional<std::uint64_t>> read_context_window(const Json& data) {
  const Json* value = find_member(data, "context_window");
  if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>{};
  KORVANE_TRY(window, read_bounded(value, "context_window", 1000, 100000000));
  return std::optional<std::uint64_t>{window};
}

Read<RecordData> read_ai_provider(const Json& data) {
  KORVANE_TRY(name, read_text_field(data, "name"));
  KORVANE_TRY(protocol, read_choice(data, "protocol", kProtocols));
  KORVANE_TRY(base_url, read_text_field(data, "base_url"));
  KORVANE_TRY(models, read_models(data));
  KORVANE_TRY(sort_order, read_sort_order(data));
  KORVANE_TRY(context_window, read_context_window(data));
  return SyncedAiProvider{std::move(name),   protocol,   std::move(base_url),
                          std::move(models), sort_order, context_window};
}

Read<RecordData> read_endpoint_secret(const Json& data, std::string_view id) {
  KORVANE_TRY(user, read_plain_text(data, "user"));
  KORVANE_TRY(host, read_text_field(data, "host"));
  KORVANE_TRY(port, read_number_field(data, "port"));
  KORVANE_TRY(value, read_secret_value(data));
  if (id != derive_id(user, host, port)) return fail("the id is not its endpoint's");
  return EndpointSecret{std::move(user), std::move(host), port, std::move(value)};
}

bool is_login_rule_ref(std::string_view id) {
  const std::size_t split = id.rfind('_');
  return split != std::string_view::npos && split > 0 && is_rule_id(id.substr(split + 1));
}

Read<RecordData> read_secret(const Json& data) {
  KORVANE_TRY(value, read_secret_value(data));
  return SecretValue{std::move(value)};
}

// The host's sign-in: auth, then user name and credential, each only with its own auth.
Read<void> read_sign_in(const Json& data, SyncedHost& host) {
  KORVANE_TRY(auth, read_choice(data, "auth", kAuths));
  KORVANE_TRY(username, read_optional_text(data, "username"));
  KORVANE_TRY(credential, read_optional_id(data, "credential"));
  const bool by_credential = auth == HostAuth::credential;
  if (credential.has_value() != by_credential) return fail("a credential goes with credential sign-in");
  if (username.has_value() == by_credential) return fail("a user name goes with sign-in of the host's own");
  if (find_member(data, "credential_username") != nullptr) {
    KORVANE_TRY(credential_username, read_optional_text(data, "credential_username"));
    if (by_credential && credential_username && !credential_username->empty()) {
      host.credential_username = std::move(credential_username);
    }
  }
  host.auth = auth;
  host.username = std::move(username);
  host.credential = std::move(credential);
  return {};
}

Read<std::vector<SyncedLoginRule>> read_login_rules(const Json& data) {
  const Json* rules = find_member(data, "login_rules");
  if (rules == nullptr) return std::vector<SyncedLoginRule>{};
  if (!rules->is_array()) return fail("login_rules is not a list");
  std::vector<SyncedLoginRule> out;
  std::set<std::string> ids;
  for (const Json& rule : *rules) {
    if (!rule.is_object()) return fail("a login rule is not an object");
    KORVANE_TRY(id, read_plain_text(rule, "id"));
    KORVANE_TRY(expect, read_plain_text(rule, "expect"));
    KORVANE_TRY(send, read_plain_text(rule, "send"));
    KORVANE_TRY(hidden, read_flag(find_member(rule, "hidden"), "hidden"));
    if (!is_rule_id(id) || !ids.insert(id).second) return fail("a login rule's id is not its own");
    if (hidden && !send.empty()) return fail("a hidden login rule sends what it hides");
    out.push_back(SyncedLoginRule{std::move(id), std::move(expect), std::move(send), hidden});
  }
  return out;
}

Read<std::uint32_t> read_delay(const Json& data, std::string_view name, std::uint32_t high) {
  const Json* value = find_member(data, name);
  if (value == nullptr) return std::uint32_t{0};
  KORVANE_TRY(delay, read_bounded(value, name, 0, high));
  return static_cast<std::uint32_t>(delay);
}

Read<HostRoute> read_route(const Json& data, std::string_view own_id, bool ssh) {
  KORVANE_TRY(route, read_plain_text(data, "route"));
  if (route == "direct") return host_route::Direct{};
  if (route == "jump") {
    const Json* jumps = find_member(data, "jumps");
    if (jumps == nullptr || !jumps->is_array()) return fail("a jump route has no jumps");
    host_route::Jump jump;
    for (const Json& hop : *jumps) {
      if (hop.is_null()) {
        jump.hops.emplace_back();
        continue;
      }
      if (!hop.is_string() || !is_record_id(hop.get_ref<const std::string&>()) ||
          hop.get_ref<const std::string&>() == own_id) {
        return fail("a jump is not another host");
      }
      jump.hops.emplace_back(hop.get<std::string>());
    }
    return jump;
  }
  if (route == "proxy") {
    const Json* proxy = find_member(data, "proxy");
    if (proxy == nullptr || !proxy->is_object()) return fail("proxy is missing");
    KORVANE_TRY(kind, read_choice(*proxy, "kind", kProxyKinds));
    KORVANE_TRY(host, read_plain_text(*proxy, "host"));
    KORVANE_TRY(port, read_number_field(*proxy, "port"));
    KORVANE_TRY(username, read_optional_text(*proxy, "username"));
    return host_route::Proxy{RouteProxy{kind, std::move(host), port, std::move(username)}};
  }
  if (route == "proxy-command") {
    if (!ssh) return fail("a proxy command is an SSH host's");
    KORVANE_TRY(command, read_text_field(data, "command"));
    return host_route::Command{std::move(command)};
  }
  return fail("unknown route " + route);
}

Read<void> read_protocol(const Json& data, SyncedHost& host) {
  KORVANE_TRY(protocol, read_plain_text(data, "protocol"));
  if (protocol == "ssh") {
    host.protocol = HostProtocol::ssh;
    return {};
  }
  if (protocol != "telnet") return fail("unknown protocol " + protocol);
  const Json* telnet = find_member(data, "telnet");
  if (telnet == nullptr || !telnet->is_object()) return fail("telnet is missing");
  KORVANE_TRY(user_prompt, read_optional_nonempty_text(*telnet, "user_prompt"));
  KORVANE_TRY(pass_prompt, read_optional_nonempty_text(*telnet, "pass_prompt"));
  host.protocol = HostProtocol::telnet;
  host.telnet = TelnetPrompts{std::move(user_prompt), std::move(pass_prompt)};
  return {};
}

// Every protocol-specific member is read and checked on SSH and telnet hosts alike; a member
// is then kept only on the protocol it belongs to.
Read<void> read_terminal_options(const Json& data, SyncedHost& host) {
  const bool ssh = host.protocol == HostProtocol::ssh;
  std::optional<TotpPrompt> totp;
  if (const Json* value = find_member(data, "totp"); value != nullptr && !value->is_null()) {
    if (!value->is_object()) return fail("totp is missing");
    KORVANE_TRY(prompt, read_optional_nonempty_text(*value, "prompt"));
    totp = TotpPrompt{std::move(prompt)};
  }
  std::string login_commands;
  if (find_member(data, "login_commands") != nullptr) {
    KORVANE_TRY(commands, read_plain_text(data, "login_commands"));
    login_commands = std::move(commands);
  }
  KORVANE_TRY(legacy, read_optional_flag(data, "legacy_algorithms"));
  KORVANE_TRY(rules, read_login_rules(data));
  BackspaceKey backspace = BackspaceKey::del;
  if (find_member(data, "backspace") != nullptr) {
    KORVANE_TRY(key, read_choice(data, "backspace", kBackspaces));
    backspace = key;
  }
  KORVANE_TRY(shell_only, read_optional_flag(data, "shell_only"));
  KORVANE_TRY(line_delay, read_delay(data, "line_delay_ms", 10000));
  KORVANE_TRY(character_delay, read_delay(data, "character_delay_ms", 1000));
  std::optional<std::string> history_file;
  if (const Json* value = find_member(data, "history_file"); value != nullptr && !value->is_null()) {
    KORVANE_TRY(path, read_plain_text(data, "history_file"));
    if (!is_valid_history_file(path)) return fail("history_file is not a history file");
    history_file = std::move(path);
  }
  if (ssh) {
    host.totp = std::move(totp);
    host.login_commands = std::move(login_commands);
    host.legacy_algorithms = legacy;
    host.shell_only = shell_only;
    host.history_file = std::move(history_file);
  } else {
    host.login_rules = std::move(rules);
  }
  host.backspace = backspace;
  host.line_delay_ms = line_delay;
  host.character_delay_ms = character_delay;
  return {};
}

Read<RecordData> read_host(const Json& data, std::string_view id) {
  SyncedHost host;
  KORVANE_TRY_VOID(read_protocol(data, host));
  KORVANE_TRY_VOID(read_sign_in(data, host));
  KORVANE_TRY_VOID(read_terminal_options(data, host));
  KORVANE_TRY(route, read_route(data, id, host.protocol == HostProtocol::ssh));
  KORVANE_TRY(name, read_text_field(data, "name"));
  KORVANE_TRY(address, read_text_field(data, "address"));
  KORVANE_TRY(port, read_number_field(data, "port"));
  KORVANE_TRY(group, read_optional_id(data, "group"));
  KORVANE_TRY(sort_order, read_sort_order(data));
  KORVANE_TRY(notes, read_plain_text(data, "notes"));
  host.route = std::move(route);
  host.name = std::move(name);
  host.address = std::move(address);
  host.port = port;
  host.group = std::move(group);
  host.sort_order = sort_order;
  host.notes = std::move(notes);
  return host;
}

Json text_or_null(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json encode_host(const SyncedHost& host) {
  Json out = Json::object();
  out["name"] = host.name;
  out["address"] = host.address;
  out["port"] = host.port;
  out["group"] = text_or_null(host.group);
  out["sort_order"] = host.sort_order;
  out["protocol"] = host.protocol == HostProtocol::ssh ? "ssh" : "telnet";
  if (host.protocol == HostProtocol::telnet) {
    const TelnetPrompts prompts = host.telnet.value_or(TelnetPrompts{});
    out["telnet"] =
        Json{{"user_prompt", text_or_null(prompts.user_prompt)}, {"pass_prompt", text_or_null(prompts.pass_prompt)}};
  }
  out["auth"] = wire_of(host.auth, kAuths);
  out["username"] = text_or_null(host.username);
  out["credential"] = text_or_null(host.credential);
  out["credential_username"] = text_or_null(host.credential_username);
  std::visit(
      [&](const auto& route) {
        using Route = std::decay_t<decltype(route)>;
        if constexpr (std::is_same_v<Route, host_route::Direct>) {
          out["route"] = "direct";
        } else if constexpr (std::is_same_v<Route, host_route::Jump>) {
          out["route"] = "jump";
          Json hops = Json::array();
          for (const auto& hop : route.hops) hops.push_back(text_or_null(hop));
          out["jumps"] = std::move(hops);
        } else if constexpr (std::is_same_v<Route, host_route::Proxy>) {
          out["route"] = "proxy";
          out["proxy"] = Json{{"kind", wire_of(route.proxy.kind, kProxyKinds)},
                              {"host", route.proxy.host},
                              {"port", route.proxy.port},
                              {"username", text_or_null(route.proxy.username)}};
        } else {
          out["route"] = "proxy-command";
          out["command"] = route.command;
        }
      },
      host.route);
  out["notes"] = host.notes;
  out["totp"] = host.totp ? Json{{"prompt", text_or_null(host.totp->prompt)}} : Json(nullptr);
  out["login_commands"] = host.login_commands;
  out["legacy_algorithms"] = host.legacy_algorithms;
  Json rules = Json::array();
  for (const auto& rule : host.login_rules) {
    rules.push_back(Json{{"id", rule.id}, {"expect", rule.expect}, {"send", rule.send}, {"hidden", rule.hidden}});
  }
  out["login_rules"] = std::move(rules);
  out["backspace"] = wire_of(host.backspace, kBackspaces);
  out["shell_only"] = host.shell_only;
  out["line_delay_ms"] = host.line_delay_ms;
  out["character_delay_ms"] = host.character_delay_ms;
  out["history_file"] = text_or_null(host.history_file);
  return out;
}

Json encode_snippet(const SyncedSnippet& snippet) {
  Json out = Json::object();
  out["category"] = text_or_null(snippet.category);
  out["name"] = snippet.name;
  out["command"] = snippet.command;
  std::visit(
      [&](const auto& scope) {
        using Scope = std::decay_t<decltype(scope)>;
        if constexpr (std::is_same_v<Scope, snippet_scope::All>) {
          out["scope"] = "all";
          out["scope_id"] = nullptr;
        } else {
          out["scope"] = std::is_same_v<Scope, snippet_scope::Group> ? "group" : "host";
          out["scope_id"] = scope.id;
        }
      },
      snippet.scope);
  out["run_on_click"] = snippet.run_on_click;
  out["sort_order"] = snippet.sort_order;
  return out;
}

struct Encoder {
  Json operator()(const SyncedGroup& g) const {
    return Json{{"name", g.name}, {"parent", text_or_null(g.parent)}, {"sort_order", g.sort_order}};
  }
  Json operator()(const SyncedSnippetCategory& c) const {
    return Json{{"name", c.name}, {"parent", text_or_null(c.parent)}, {"sort_order", c.sort_order}};
  }
  Json operator()(const SyncedCredential& c) const {
    return Json{{"name", c.name},
                {"kind", wire_of(c.kind, kCredentialKinds)},
                {"username", c.username},
                {"sort_order", c.sort_order}};
  }
  Json operator()(const SyncedBookmark& b) const {
    return Json{{"host", b.host}, {"path", b.path}, {"sort_order", b.sort_order}};
  }
  Json operator()(const SyncedForward& f) const {
    return Json{{"host", f.host},
                {"name", f.name},
                {"kind", wire_of(f.kind, kForwardKinds)},
                {"bind_host", f.bind_host},
                {"bind_port", f.bind_port},
                {"target_host", text_or_null(f.target_host)},
                {"target_port", f.target_port ? Json(*f.target_port) : Json(nullptr)},
                {"sort_order", f.sort_order}};
  }
  Json operator()(const SyncedSnippet& s) const { return encode_snippet(s); }
  Json operator()(const SyncedAiProvider& p) const {
    return Json{{"name", p.name},
                {"protocol", wire_of(p.protocol, kProtocols)},
                {"base_url", p.base_url},
                {"models", p.models},
                {"sort_order", p.sort_order},
                {"context_window", p.context_window ? Json(*p.context_window) : Json(nullptr)}};
  }
  Json operator()(const EndpointSecret& s) const {
    return Json{{"user", s.user}, {"host", s.host}, {"port", s.port}, {"value", s.value.view()}};
  }
  Json operator()(const SecretValue& s) const { return Json{{"value", s.value.view()}}; }
  Json operator()(const SyncedHost& h) const { return encode_host(h); }
};

}  // namespace

std::expected<RecordData, std::string> decode_record(const RecordKind& kind, std::string_view id, const Json& data) {
  switch (kind.kind_case()) {
    case KindCase::group: return read_group(data);
    case KindCase::credential: return read_credential(data);
    case KindCase::host: return read_host(data, id);
    case KindCase::bookmark: return read_bookmark(data);
    case KindCase::forward: return read_forward(data);
    case KindCase::snippet_category: return read_snippet_category(data);
    case KindCase::snippet: return read_snippet(data);
    case KindCase::ai_provider: return read_ai_provider(data);
    case KindCase::secret_password:
    case KindCase::secret_proxy: return read_endpoint_secret(data, id);
    case KindCase::secret_login_rule:
      if (!is_login_rule_ref(id)) return fail("the id is not a login rule's");
      return read_secret(data);
    case KindCase::secret_credential:
    case KindCase::secret_passphrase:
    case KindCase::secret_private_key:
    case KindCase::secret_totp:
    case KindCase::secret_ai_key: return read_secret(data);
    case KindCase::other_secret:
    case KindCase::other: break;
  }
  return fail("unknown kind " + kind.name);
}

Json encode_record_data(const RecordData& data) {
  return std::visit(Encoder{}, data);
}

bool is_valid_history_file(std::string_view path) {
  if (path.empty() || path.size() > 255) return false;
  std::string_view rest;
  if (path.starts_with("~/")) {
    rest = path.substr(2);
  } else if (path.starts_with("/")) {
    rest = path.substr(1);
  } else {
    return false;
  }
  for (char c : rest) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '/';
    if (!ok) return false;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = rest.find('/', start);
    const std::string_view part = rest.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::string format_record_ref(std::string_view first, std::string_view second) {
  std::string out(first);
  out.push_back('_');
  out.append(second);
  return out;
}

}  // namespace korvane::sync

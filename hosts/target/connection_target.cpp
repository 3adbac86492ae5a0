#include "hosts/target/connection_target.h"

#include <memory>
#include <type_traits>
#include <utility>

#include "hosts/model/address.h"

namespace korvane::hosts {
namespace {

net::ProxySettings proxy_settings_of(const RouteProxy& p) {
  return {.kind = p.kind == ProxyKind::Socks5 ? net::ProxySettings::Kind::Socks5 : net::ProxySettings::Kind::Http,
          .address = bare_host_address(p.host),
          .port = p.port,
          .user = p.username};
}

// The credential a host logs in with, when it names one that still exists.
const Credential* login_credential(const HostData& data, const Host& host) {
  if (!host.credential_id || host.is_serial()) return nullptr;
  return data.find_credential(*host.credential_id);
}

std::string login_user(const Host& host, const Credential* credential) {
  if (credential && host.username_follows_credential) return credential->username;
  return host.username;
}

// The key of the host's own password: a temporary host's lives in memory only.
keychain::SecretId own_password_key(const HostData& data, const Host& host, const std::string& user) {
  if (data.is_temporary_host(host.id)) return keychain::SecretId::temporary(static_cast<std::uint64_t>(host.id));
  return keychain::SecretId::password(user, host.address, host.port);
}

void set_login(const HostData& data, const Host& host, net::ConnectPlan& plan) {
  const Credential* credential = login_credential(data, host);
  plan.user = login_user(host, credential);
  if (!credential) {
    plan.auth_kind = host.no_password ? net::AuthKind::NoPassword : net::AuthKind::Password;
    plan.secret = own_password_key(data, host, plan.user);
    return;
  }
  switch (credential->kind) {
    case CredentialKind::Password:
      plan.auth_kind = net::AuthKind::Password;
      plan.secret = keychain::SecretId::credential(credential->keychain_id);
      break;
    case CredentialKind::Key:
      if (!credential->key_path) {
        // A key credential without its file can only try the agent and the default keys.
        plan.auth_kind = net::AuthKind::NoPassword;
        plan.secret = keychain::SecretId::credential(credential->keychain_id);
        break;
      }
      plan.auth_kind = net::AuthKind::Key;
      plan.key_path = std::filesystem::path(*credential->key_path);
      plan.secret = keychain::SecretId::passphrase(*credential->key_path);
      break;
    case CredentialKind::Agent:
      plan.auth_kind = net::AuthKind::Agent;
      plan.secret = keychain::SecretId::credential(credential->keychain_id);
      break;
  }
}

// The user may have allowed old algorithms for an address without a saved host. A
// temporary host at that address (a quick connect, a link) then offers them again. A saved
// host follows only its own switch.
bool allowed_at_address(const HostData& data, const Host& host) {
  return data.is_temporary_host(host.id) && data.legacy_servers.contains(LegacyServer{host.address, host.port});
}

// Everything but the jump chain: a hop's plan never carries one.
net::ConnectPlan plan_without_jumps(const HostData& data, const Host& host) {
  net::ConnectPlan plan;
  plan.address = bare_host_address(host.address);
  plan.port = host.port;
  set_login(data, host, plan);
  if (host.is_ssh()) {
    if (host.one_time_code.on)
      plan.one_time_code = net::OneTimeCode{host.one_time_code.prompt, keychain::SecretId::totp(host.public_id)};
    plan.legacy_algorithms = host.legacy_algorithms || allowed_at_address(data, host);
    plan.shell_only = host.shell_only || data.handed_over_hosts.contains(host.id);
  }
  return plan;
}

net::Route route_of(const HostData& data, const Route& route);

net::JumpHop hop_of(const HostData& data, std::optional<Id> id, bool first) {
  const Host* jump = id ? data.find_host(*id) : nullptr;
  if (!jump) return net::JumpHop{};
  auto plan = std::make_unique<net::ConnectPlan>(plan_without_jumps(data, *jump));
  // Only the first hop is reached by its own proxy; the rest come through the chain.
  if (first && !std::holds_alternative<RouteJump>(jump->route)) plan->route = route_of(data, jump->route);
  return net::JumpHop{net::JumpHop::Present{jump->name, std::move(plan)}};
}

net::Route route_of(const HostData& data, const Route& route) {
  return std::visit(
      [&](const auto& r) -> net::Route {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, RouteDirect>) {
          return net::DirectRoute{};
        } else if constexpr (std::is_same_v<T, RouteProxy>) {
          return net::ProxyRoute{proxy_settings_of(r)};
        } else if constexpr (std::is_same_v<T, RouteProxyCommand>) {
          return net::ProxyCommandRoute{r.command};
        } else {
          net::JumpRoute jump;
          for (size_t i = 0; i < r.chain.size(); ++i) jump.hops.push_back(hop_of(data, r.chain[i], i == 0));
          return jump;
        }
      },
      route);
}

void append_route_keys(const net::Route& route, std::vector<keychain::SecretId>& out);

void append_plan_keys(const net::ConnectPlan& plan, std::vector<keychain::SecretId>& out) {
  // An agent login reads no saved secret.
  if (plan.auth_kind != net::AuthKind::Agent) out.push_back(plan.secret);
  append_route_keys(plan.route, out);
}

void append_route_keys(const net::Route& route, std::vector<keychain::SecretId>& out) {
  if (const auto* proxy = std::get_if<net::ProxyRoute>(&route); proxy && proxy->proxy.user)
    out.push_back(keychain::SecretId::proxy(*proxy->proxy.user, proxy->proxy.address, proxy->proxy.port));
  if (const auto* jump = std::get_if<net::JumpRoute>(&route))
    for (const auto& hop : jump->hops)
      if (hop.hop) append_plan_keys(*hop.hop->plan, out);
}

}  // namespace

std::optional<net::ConnectPlan> ssh_target_of(const HostData& data, const Host& host) {
  if (!host.is_ssh()) return std::nullopt;
  net::ConnectPlan plan = plan_without_jumps(data, host);
  plan.route = route_of(data, host.route);
  return plan;
}

ConnectionTarget connection_target_of(const HostData& data, const Host& host) {
  if (const auto* serial = std::get_if<SerialSettings>(&host.protocol)) return SerialTarget{host.address, *serial};
  if (const auto* telnet = std::get_if<ProtocolTelnet>(&host.protocol)) {
    const Credential* credential = login_credential(data, host);
    TelnetTarget t;
    t.address = bare_host_address(host.address);
    t.port = host.port;
    t.user = login_user(host, credential);
    t.user_prompt = telnet->user_prompt;
    t.pass_prompt = telnet->pass_prompt;
    if (credential) t.credential = *credential;
    if (!credential && !host.no_password) t.password = own_password_key(data, host, t.user);
    t.route = route_of(data, host.route);
    t.login_rules = host.login_rules;
    return t;
  }
  return *ssh_target_of(data, host);
}

std::vector<keychain::SecretId> target_secret_keys(const ConnectionTarget& target) {
  std::vector<keychain::SecretId> out;
  if (const auto* plan = std::get_if<net::ConnectPlan>(&target)) {
    append_plan_keys(*plan, out);
  } else if (const auto* telnet = std::get_if<TelnetTarget>(&target)) {
    if (telnet->password) out.push_back(*telnet->password);
    if (telnet->credential && telnet->credential->kind == CredentialKind::Password)
      out.push_back(keychain::SecretId::credential(telnet->credential->keychain_id));
    append_route_keys(telnet->route, out);
  }
  return out;
}

std::vector<keychain::SecretId> login_rule_secret_keys(const Host& host) {
  std::vector<keychain::SecretId> out;
  if (!host.is_telnet()) return out;
  for (const auto& rule : host.login_rules)
    if (rule.hidden) out.push_back(keychain::SecretId::login_rule(host.public_id, rule.rule_id));
  return out;
}

}  // namespace korvane::hosts

#include "cli/listing.h"

#include <array>
#include <type_traits>

#include "base/unicode.h"
#include "cli/cli_backend.h"
#include "hosts/data/lookups.h"
#include "hosts/model/codes.h"
#include "hosts/target/connection_target.h"
#include "i18n/i18n.h"

namespace korvane::cli {
namespace {

std::optional<std::string> os_name(const std::optional<hosts::OsKind>& os) {
  if (!os) return std::nullopt;
  return std::string(hosts::os_code(*os));
}

std::optional<std::string> group_path(const hosts::HostData& data, const hosts::Host& host) {
  if (!host.group_id) return std::nullopt;
  const auto names = hosts::group_path_names(data, *host.group_id);
  if (names.empty()) return std::nullopt;
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : "/") + name;
  return out;
}

std::string protocol_name(const hosts::Host& host) {
  if (host.is_serial()) return "serial";
  return host.is_telnet() ? "telnet" : "ssh";
}

std::string_view flow_name(hosts::FlowControl f) {
  constexpr std::array<std::string_view, 3> names{"none", "rts_cts", "xon_xoff"};
  return names.at(static_cast<std::size_t>(f));
}

// What the credential filter finds a kind by, beside its name.
std::string_view kind_search_words(hosts::CredentialKind k) {
  constexpr std::array<std::string_view, 3> words{"password 密码", "key 密钥", "agent ssh agent"};
  return words.at(static_cast<std::size_t>(k));
}

std::string line_of(const hosts::SerialSettings& s) {
  constexpr std::array<char, 3> letters{'N', 'O', 'E'};
  return std::to_string(s.baud) + ' ' + std::to_string(s.data_bits) + letters.at(static_cast<std::size_t>(s.parity)) +
         std::to_string(s.stop_bits);
}

const hosts::Credential* login_credential(const hosts::HostData& data, const hosts::Host& host) {
  return host.credential_id ? data.find_credential(*host.credential_id) : nullptr;
}

CliRoute route_of(const hosts::HostData& data, const hosts::Route& route) {
  return std::visit(
      [&](const auto& r) -> CliRoute {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, hosts::RouteDirect>) {
          return route::Direct{};
        } else if constexpr (std::is_same_v<T, hosts::RouteJump>) {
          route::Jump jump;
          for (const auto& hop : r.chain) {
            const hosts::Host* h = hop ? data.find_host(*hop) : nullptr;
            jump.hosts.push_back(h ? std::optional(h->public_id) : std::nullopt);
          }
          return jump;
        } else if constexpr (std::is_same_v<T, hosts::RouteProxy>) {
          return route::Proxy{std::string(hosts::proxy_kind_code(r.kind)), r.host, r.port, r.username, std::nullopt};
        } else {
          return route::ProxyCommand{r.command};
        }
      },
      route);
}

bool is_kept(const hosts::HostData& data, const hosts::Credential& c) {
  if (!c.key_path || !data.keys_folder) return false;
  return std::filesystem::path(*c.key_path).parent_path() == *data.keys_folder;
}

// The host's own password, unless it logs in another way.
std::optional<keychain::SecretId> own_password_ref(const hosts::HostData& data, const hosts::Host& host) {
  if (host.is_serial() || login_credential(data, host) || host.no_password) return std::nullopt;
  const hosts::ConnectionTarget target = hosts::connection_target_of(data, host);
  if (const auto* plan = std::get_if<net::ConnectPlan>(&target)) return plan->secret;
  if (const auto* telnet = std::get_if<hosts::TelnetTarget>(&target)) return telnet->password;
  return std::nullopt;
}

std::optional<keychain::SecretId> proxy_password_ref(const hosts::Host& host) {
  const auto* proxy = std::get_if<hosts::RouteProxy>(&host.route);
  if (host.is_serial() || !proxy || !proxy->username) return std::nullopt;
  return keychain::SecretId::proxy(*proxy->username, proxy->host, proxy->port);
}

std::string lowered_query(const std::optional<std::string>& query) {
  return query ? base::unicode_lower(base::trim_unicode_white(*query)) : std::string();
}

bool contains(std::string_view text, const std::string& needle) {
  return base::unicode_lower(text).find(needle) != std::string::npos;
}

void look_up_saved(CliBackend& backend, const std::optional<keychain::SecretId>& ref, std::optional<bool>& flag) {
  if (ref) flag = backend.has_saved_secret(*ref).value_or(false);
}

}  // namespace

CliHostEntry copy_entry(const CliHostEntry& entry) {
  return CliHostEntry{entry.host,
                      entry.summary,
                      entry.details,
                      entry.ssh_target ? std::optional(net::duplicate_connect_plan(*entry.ssh_target)) : std::nullopt,
                      entry.password_ref,
                      entry.proxy_password_ref};
}

CliHostSummary build_cli_host_summary(const hosts::HostData& data, const hosts::Host& host) {
  CliHostSummary s{
      host.public_id, host.name, group_path(data, host), protocol_name(host), host.username,
      host.address,   host.port, std::nullopt,           os_name(host.os),    data.is_temporary_host(host.id)};
  if (const auto* serial = std::get_if<hosts::SerialSettings>(&host.protocol)) s.line = line_of(*serial);
  return s;
}

CliHost build_cli_host(const hosts::HostData& data, const hosts::Host& host) {
  CliHost h;
  h.id = host.public_id;
  h.name = host.name;
  h.group = group_path(data, host);
  h.protocol = protocol_name(host);
  h.notes = host.notes;
  h.temporary = data.is_temporary_host(host.id);
  if (const auto* serial = std::get_if<hosts::SerialSettings>(&host.protocol)) {
    h.serial = CliSerial{host.address,      serial->baud,
                         serial->data_bits, std::string(hosts::parity_code(serial->parity)),
                         serial->stop_bits, std::string(flow_name(serial->flow))};
    return h;
  }
  h.host = host.address;
  h.port = host.port;
  h.user = host.username;
  if (const hosts::Credential* c = login_credential(data, host)) {
    h.credential = c->keychain_id;
    h.auth = "credential";
  } else {
    h.auth = host.no_password ? "no_password" : "password";
  }
  h.route = route_of(data, host.route);
  if (const auto* telnet = std::get_if<hosts::ProtocolTelnet>(&host.protocol)) {
    h.telnet = CliTelnet{};
    if (!telnet->user_prompt.empty()) h.telnet->user_prompt = telnet->user_prompt;
    if (!telnet->pass_prompt.empty()) h.telnet->password_prompt = telnet->pass_prompt;
  }
  // A telnet host's detected OS is shown in lists only.
  if (host.is_ssh()) h.os = os_name(host.os);
  return h;
}

CliCredential build_cli_credential(const hosts::HostData& data, const hosts::Credential& credential) {
  CliCredential c;
  c.id = credential.keychain_id;
  c.name = credential.name;
  c.kind = std::string(hosts::credential_kind_code(credential.kind));
  c.user = credential.username;
  c.kept = is_kept(data, credential);
  if (credential.key_path && !c.kept) c.key_path = credential.key_path;
  for (const auto& host : data.hosts)
    if (host.credential_id == credential.id) c.hosts.push_back(host.public_id);
  return c;
}

CliHostEntry build_cli_host_entry(const hosts::HostData& data, const hosts::Host& host) {
  return CliHostEntry{host,
                      build_cli_host_summary(data, host),
                      build_cli_host(data, host),
                      hosts::ssh_target_of(data, host),
                      own_password_ref(data, host),
                      proxy_password_ref(host)};
}

CliCredentialEntry build_cli_credential_entry(const hosts::HostData& data, const hosts::Credential& credential) {
  CliCredentialEntry entry{build_cli_credential(data, credential), std::nullopt, std::nullopt};
  if (credential.kind == hosts::CredentialKind::Password)
    entry.password_ref = keychain::SecretId::credential(credential.keychain_id);
  if (credential.kind == hosts::CredentialKind::Key && credential.key_path)
    entry.passphrase_ref = keychain::SecretId::passphrase(*credential.key_path);
  return entry;
}

std::vector<CliHostEntry> build_cli_host_list(const hosts::HostData& data) {
  std::vector<CliHostEntry> out;
  out.reserve(data.hosts.size() + data.temporary_hosts.size());
  for (const auto& host : data.hosts) out.push_back(build_cli_host_entry(data, host));
  for (const auto& host : data.temporary_hosts) out.push_back(build_cli_host_entry(data, host));
  return out;
}

std::vector<CliCredentialEntry> build_cli_credential_list(const hosts::HostData& data) {
  std::vector<CliCredentialEntry> out;
  out.reserve(data.credentials.size());
  for (const auto& credential : data.credentials) out.push_back(build_cli_credential_entry(data, credential));
  return out;
}

bool host_entry_matches(const CliHostEntry& entry, const std::optional<std::string>& query) {
  const std::string q = lowered_query(query);
  if (q.empty()) return true;
  const hosts::Host& h = entry.host;
  return contains(h.name, q) || contains(h.address, q) || contains(h.username, q) ||
         (entry.summary.group && contains(*entry.summary.group, q)) || base::unicode_lower(h.public_id) == q;
}

bool credential_entry_matches(const CliCredentialEntry& entry, const std::optional<std::string>& query) {
  const std::string q = lowered_query(query);
  if (q.empty()) return true;
  const CliCredential& c = entry.credential;
  const auto kind = c.kind == "key"     ? hosts::CredentialKind::Key
                    : c.kind == "agent" ? hosts::CredentialKind::Agent
                                        : hosts::CredentialKind::Password;
  return contains(c.name, q) || contains(c.user, q) || contains(kind_search_words(kind), q) ||
         base::unicode_lower(c.id) == q;
}

const CliHostEntry* find_host_entry(const std::vector<CliHostEntry>& list, std::string_view id) {
  const std::string_view wanted = base::trim_unicode_white(id);
  for (const auto& entry : list)
    if (entry.host.public_id == wanted) return &entry;
  return nullptr;
}

const CliCredentialEntry* find_credential_entry(const std::vector<CliCredentialEntry>& list, std::string_view id) {
  const std::string_view wanted = base::trim_unicode_white(id);
  for (const auto& entry : list)
    if (entry.credential.id == wanted) return &entry;
  return nullptr;
}

CliError host_not_found_error(std::string_view requested) {
  return {CliErrorCode::HostNotFound, i18n::localize("cli.error.host_not_found", {{"id", requested}}).toStdString()};
}

CliError credential_not_found_error(std::string_view requested) {
  return {CliErrorCode::CredentialNotFound,
          i18n::localize("cli.error.credential_not_found", {{"id", requested}}).toStdString()};
}

void fill_host_saved_flags(CliHost& host, const CliHostEntry& entry, CliBackend& backend) {
  look_up_saved(backend, entry.password_ref, host.password_saved);
  if (host.route)
    if (auto* proxy = std::get_if<route::Proxy>(&*host.route))
      look_up_saved(backend, entry.proxy_password_ref, proxy->password_saved);
}

void fill_credential_saved_flags(CliCredential& credential, const CliCredentialEntry& entry, CliBackend& backend) {
  look_up_saved(backend, entry.password_ref, credential.password_saved);
  look_up_saved(backend, entry.passphrase_ref, credential.passphrase_saved);
}

}  // namespace korvane::cli

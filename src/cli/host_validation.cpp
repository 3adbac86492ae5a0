/*
 * Turns the fields of a host request into a checked draft, a target group and a plan for the saved
 * passwords, or into a refusal. validate_cli_host takes a starting draft from base_draft, settles
 * the protocol, lays the given fields over the draft and has hosts::check_host_draft check it; a
 * serial host goes through serial_change instead. A field the request leaves out mostly keeps what
 * the draft has. Passwords are planned last, because their keys are built from the user, address
 * and port of the checked draft. The hosts data is only read, so a refusal leaves nothing half
 * changed.
 */
#include "cli/host_validation.h"

#include <algorithm>
#include <string>

#include "base/unicode.h"
#include "cli/host_changes.h"
#include "cli/listing.h"
#include "hosts/data/group_paths.h"
#include "i18n/i18n.h"

namespace korvane::cli {
namespace {

using hosts::HostInput;
using Protocol = HostProtocolField;

CliError bad(std::string_view key, const i18n::Args& args = {}) {
  return CliError{CliErrorCode::BadRequest, i18n::localize(key, args).toStdString()};
}

CliError counted(std::string_view base, std::size_t count) {
  return bad(i18n::plural_key(base, count), {{"count", std::to_string(count)}});
}

// What is neither Telnet nor serial counts as SSH.
Protocol protocol_of(const hosts::Protocol& p) {
  if (std::holds_alternative<hosts::ProtocolTelnet>(p)) return Protocol::Telnet;
  if (std::holds_alternative<hosts::SerialSettings>(p)) return Protocol::Serial;
  return Protocol::Ssh;
}

bool lists(const hosts::Host& h, hosts::Id id) {
  const auto* jump = std::get_if<hosts::RouteJump>(&h.route);
  return jump && std::ranges::find(jump->chain, std::optional<hosts::Id>(id)) != jump->chain.end();
}

HostInput new_draft(Protocol p) {
  if (p == Protocol::Telnet) return hosts::new_telnet_draft();
  if (p == Protocol::Serial) return hosts::new_serial_draft();
  return hosts::new_host_draft("", 22, "", false, std::nullopt);
}

// The draft to start from, and whether the existing host still counts for the rest.
struct Base {
  // Empty when there is no existing host: the caller then makes a new draft once the protocol is
  // known.
  std::optional<HostInput> draft;
  // Null for a new host, and also after a change of protocol, so that neither the old protocol nor
  // the old passwords are taken over.
  const hosts::Host* existing = nullptr;
};

std::expected<Base, CliError> base_draft(const hosts::HostData& data, const hosts::Host* existing,
                                         std::optional<Protocol> asked) {
  if (!existing) return Base{};
  const Protocol had = protocol_of(existing->protocol);
  // With the protocol unchanged the draft is a full copy, so fields the request leaves out stay as
  // they are.
  if (!asked || *asked == had) return Base{hosts::clone_host_details(*existing), existing};
  // Leaving SSH would strand what relies on the host: check_cli_jump_hosts accepts no Telnet or
  // serial hop, so hosts that jump through this one block the change, and so do its forwards.
  if (had == Protocol::Ssh) {
    const auto users = static_cast<std::size_t>(std::ranges::count_if(
        data.hosts, [&](const hosts::Host& h) { return h.id != existing->id && lists(h, existing->id); }));
    if (users > 0) return std::unexpected(counted("cli.host.protocol_jump_users", users));
    const auto forwards = static_cast<std::size_t>(
        std::ranges::count_if(data.forwards, [&](const hosts::Forward& f) { return f.host_id == existing->id; }));
    if (forwards > 0) return std::unexpected(counted("cli.host.protocol_forwards", forwards));
  }
  // After a change of protocol only the fields copied here survive; the login starts afresh.
  HostInput d = new_draft(*asked);
  d.name = existing->name;
  d.group_id = existing->group_id;
  d.notes = existing->notes;
  // A serial host keeps its device in `address`, which means nothing to a network protocol, nor
  // the other way round.
  if (had != Protocol::Serial && *asked != Protocol::Serial) {
    d.address = existing->address;
    d.route = existing->route;
    // 22 and 23 count as defaults and are not carried over: an SSH host on 22 made Telnet takes
    // the new draft's port, while one on 2222 stays on 2222.
    if (existing->port != 22 && existing->port != 23) d.port = existing->port;
  }
  // Another login: no saved password follows it.
  return Base{std::move(d), nullptr};
}

std::expected<Protocol, CliError> effective_protocol(const HostFields& f, const hosts::Host* existing) {
  const bool telnet = f.telnet.has_value();
  // The order is: the protocol asked for, the existing host's, then what a lone `telnet` or
  // `serial` block implies, else SSH. A new host with both blocks and no protocol stays SSH and is
  // refused just below for its `telnet` block.
  Protocol p = Protocol::Ssh;
  if (f.protocol)
    p = *f.protocol;
  else if (existing)
    p = protocol_of(existing->protocol);
  else if (telnet && !f.serial)
    p = Protocol::Telnet;
  else if (f.serial && !telnet)
    p = Protocol::Serial;
  if (telnet && p != Protocol::Telnet) return std::unexpected(bad("cli.host.telnet_on_other"));
  return p;
}

const hosts::Credential* credential_by_id(const hosts::HostData& data, std::string_view text) {
  const std::string_view wanted = base::trim_unicode_white(text);
  // The result points into `data.credentials`; null means no such credential.
  for (const auto& c : data.credentials)
    if (c.keychain_id == wanted) return &c;
  return nullptr;
}

// True only when a value was given. A null password is not one: it asks for the saved password to
// be cleared, so the checks that refuse a password let it pass.
bool password_value(const NullableField<base::SecretString>& p) {
  return p && *p;
}

// Changes the login part of `d` and returns a refusal, or nothing on success. It settles first
// which credential applies, if one does; then the host either follows that credential or has its
// own login.
std::optional<CliError> apply_login(const hosts::HostData& data, const HostFields& f, bool telnet_path, HostInput& d) {
  using Auth = HostAuthField;
  const hosts::Credential* chosen = nullptr;
  if (f.credential && *f.credential) {
    chosen = credential_by_id(data, **f.credential);
    if (!chosen) return credential_not_found_error(**f.credential);
    if (telnet_path && chosen->kind != hosts::CredentialKind::Password) return bad("cli.host.telnet_credential_kind");
    if (f.auth && *f.auth != Auth::Credential) return bad("cli.host.credential_with_own_auth");
  } else if (!f.auth || *f.auth == Auth::Credential) {
    // Without a credential in the request the draft's own one stays. A null credential removes it,
    // and asking for credential auth with none left is refused.
    const hosts::Credential* current = d.credential_id ? data.find_credential(*d.credential_id) : nullptr;
    if (!f.credential && current)
      chosen = current;
    else if (f.auth)
      return bad("cli.host.no_credential");
  }
  if (chosen) {
    // With the same credential the draft's user name stays, as it may differ from the
    // credential's. A newly chosen one brings its own user name unless the request gives one.
    const bool same = d.credential_id == chosen->id;
    d.credential_id = chosen->id;
    d.no_password = false;
    if (f.user)
      d.username = std::string(base::trim_unicode_white(*f.user));
    else if (!same)
      d.username = chosen->username;
    if (password_value(f.password)) return bad("cli.host.password_without_auth");
    return std::nullopt;
  }
  // Looked up before the reset below, because the kind of the dropped credential decides what
  // follows: after a password credential the host uses a password of its own, after another kind
  // it has none.
  const hosts::Credential* dropped = d.credential_id ? data.find_credential(*d.credential_id) : nullptr;
  d.credential_id.reset();
  // An explicit `auth` wins over what the dropped credential suggests. On Telnet a given user or
  // password also turns password login on; otherwise the draft's setting stands.
  if (f.auth)
    d.no_password = *f.auth == Auth::NoPassword;
  else if (f.credential && dropped)
    d.no_password = dropped->kind != hosts::CredentialKind::Password;
  else if (telnet_path && (f.user || password_value(f.password)))
    d.no_password = false;
  if (f.user) d.username = *f.user;
  if (d.no_password && password_value(f.password)) return bad("cli.host.password_without_auth");
  return std::nullopt;
}

hosts::ProxyKind proxy_kind(ProxyKindField k) {
  return k == ProxyKindField::Socks5 ? hosts::ProxyKind::Socks5 : hosts::ProxyKind::Http;
}

// Chooses what happens to a saved password: a given value is stored and null clears it. When the
// field is absent, the secret stays if its key is unchanged or there was none before, else it
// moves. Changing only the port from 22 to 2222 changes the key, so the result is MoveSecret with
// the old one.
PasswordChange plan_change(const NullableField<base::SecretString>& given, const keychain::SecretId& now,
                           const std::optional<keychain::SecretId>& earlier) {
  if (given && *given) return **given;
  if (given) return hosts::ClearSecret{};
  if (!earlier || *earlier == now) return hosts::KeepSecret{};
  return MoveSecret{*earlier};
}

std::optional<keychain::SecretId> own_password_ref(const hosts::Host* h) {
  // A host with a credential, without a password or on a serial line has no secret of its own to
  // keep or move.
  if (!h || h->credential_id || h->no_password || h->is_serial()) return std::nullopt;
  return keychain::SecretId::password(h->username, h->address, h->port);
}

std::optional<keychain::SecretId> proxy_ref(const hosts::Route& route) {
  const auto* proxy = std::get_if<hosts::RouteProxy>(&route);
  // The user name is part of the key, so a proxy without one has no saved password.
  if (!proxy || !proxy->username) return std::nullopt;
  return keychain::SecretId::proxy(*proxy->username, proxy->host, proxy->port);
}

// Where the host goes: the group asked for, else where it stands.
std::expected<hosts::GroupTarget, CliError> group_of(const hosts::HostData& data, const HostFields& f,
                                                     const HostInput& d) {
  // A null group is resolved like an empty path.
  if (f.group) return resolve_cli_group(data, f.group->value_or(""));
  return d.group_id ? hosts::GroupTarget(hosts::ExistingGroup{*d.group_id}) : hosts::TopLevel{};
}

std::expected<HostChangePlan, HostChangeError> serial_change(const hosts::HostData& data, const HostFields& f,
                                                             std::optional<HostInput> draft) {
  // Null for the password or credential passes, since a serial host has neither; a route is
  // refused whatever its kind.
  if (f.host || f.port || f.user || f.auth || f.route || password_value(f.password) || (f.credential && *f.credential))
    return std::unexpected(bad("cli.host.ssh_fields_on_serial"));
  HostInput d = draft ? std::move(*draft) : hosts::new_serial_draft();
  hosts::SerialSettings s;
  // Starts from the settings the draft has, so a request with only `baud` leaves data bits,
  // parity, stop bits and flow control alone.
  if (const auto* had = std::get_if<hosts::SerialSettings>(&d.protocol)) s = *had;
  if (f.serial) {
    const SerialFields& in = *f.serial;
    if (in.device) d.address = *in.device;
    if (in.baud) s.baud = *in.baud;
    // 5 to 8 pass, 9 is refused. Returning midway is harmless, as only local copies have changed.
    if (in.data_bits && (*in.data_bits < 5 || *in.data_bits > 8)) return std::unexpected(bad("cli.host.data_bits"));
    if (in.data_bits) s.data_bits = *in.data_bits;
    // The cast goes by number, so the request's values must match those of hosts::Parity; the same
    // holds for flow control below.
    if (in.parity) s.parity = static_cast<hosts::Parity>(*in.parity);
    if (in.stop_bits && *in.stop_bits != 1 && *in.stop_bits != 2) return std::unexpected(bad("cli.host.stop_bits"));
    if (in.stop_bits) s.stop_bits = *in.stop_bits;
    if (in.flow_control) s.flow = static_cast<hosts::FlowControl>(*in.flow_control);
  }
  d.protocol = s;
  if (f.name) d.name = *f.name;
  if (f.notes) d.notes = *f.notes;
  // Must come before `d` is moved into the check, as group_of reads its group.
  auto group = group_of(data, f, d);
  if (!group) return std::unexpected(group.error());
  auto checked = hosts::check_host_draft(std::move(d));
  if (!checked) return std::unexpected(checked.error());
  // A serial host has no login or proxy, so both password plans stay empty.
  return HostChangePlan{std::move(*checked), std::move(*group), std::nullopt, std::nullopt};
}

}  // namespace

std::expected<hosts::GroupTarget, CliError> resolve_cli_group(const hosts::HostData& data, std::string_view path) {
  auto target = hosts::resolve_group_path(data, path);
  if (target) return *target;
  if (const auto* empty = std::get_if<hosts::EmptyLevel>(&target.error()))
    return std::unexpected(bad("cli.group.empty_level", {{"path", empty->path}}));
  // std::get throws for another alternative, so a new kind of path error needs its own branch
  // above.
  const auto& ambiguous = std::get<hosts::AmbiguousPath>(target.error());
  return std::unexpected(
      bad("cli.group.ambiguous", {{"count", std::to_string(ambiguous.matches)}, {"path", ambiguous.path}}));
}

// Turns the requested IDs into internal ids in the same order; the first bad item decides the
// error.
std::expected<std::vector<std::optional<hosts::Id>>, HostChangeError> check_cli_jump_hosts(
    const std::vector<std::optional<std::string>>& items, hosts::SaveMode mode, hosts::Id key,
    const hosts::HostData& data) {
  std::vector<std::optional<hosts::Id>> chain;
  for (const auto& item : items) {
    // A null item stands for a hop whose host was deleted, and cannot be saved again.
    if (!item) return std::unexpected(hosts::HostDraftError::DeletedJumpHost);
    const std::string_view wanted = base::trim_unicode_white(*item);
    const hosts::Host* found = nullptr;
    bool temporary = false;
    for (const auto& h : data.hosts)
      if (!found && h.public_id == wanted) found = &h;
    // Searched only if no saved host matched, and only to refuse a temporary host with a clearer
    // message than "not found".
    for (const auto& h : data.temporary_hosts)
      if (!found && h.public_id == wanted) found = &h, temporary = true;
    if (!found) return std::unexpected(host_not_found_error(*item));
    if (temporary) return std::unexpected(bad("cli.host.jump_temporary", {{"id", *item}}));
    if (found->is_telnet()) return std::unexpected(bad("cli.host.jump_telnet", {{"id", *item}}));
    if (found->is_serial()) return std::unexpected(bad("cli.host.jump_serial", {{"id", *item}}));
    // `key` is compared only on an update, where it names the host being changed.
    if (mode == hosts::SaveMode::Update && found->id == key) return std::unexpected(bad("cli.host.jump_self"));
    // Compares the ids found, not the texts, so the same ID with extra spaces around it still
    // counts as repeated.
    if (std::ranges::find(chain, std::optional<hosts::Id>(found->id)) != chain.end())
      return std::unexpected(bad("cli.host.jump_repeated", {{"id", *item}}));
    chain.emplace_back(found->id);
  }
  return chain;
}

std::expected<HostChangePlan, HostChangeError> validate_cli_host(const hosts::HostData& data, hosts::SaveMode mode,
                                                                 hosts::Id key, HostFields f) {
  const hosts::Host* existing = mode == hosts::SaveMode::Update ? data.find_host(key) : nullptr;
  // Uses the protocol as asked for, before effective_protocol settles it, because a change of
  // protocol decides whether the existing host still counts.
  auto base = base_draft(data, existing, f.protocol);
  if (!base) return std::unexpected(base.error());
  // After a change of protocol the old host no longer decides the protocol either.
  auto protocol = effective_protocol(f, base->existing ? existing : nullptr);
  if (!protocol) return std::unexpected(protocol.error());
  if (*protocol == Protocol::Serial) return serial_change(data, f, std::move(base->draft));

  const bool telnet = *protocol == Protocol::Telnet;
  if (f.serial) return std::unexpected(bad("cli.host.serial_on_ssh"));
  HostInput d = base->draft ? std::move(*base->draft) : new_draft(*protocol);
  if (f.telnet) {
    hosts::ProtocolTelnet prompts;
    // Starts from the prompts the draft has: a prompt left out stays, and a null one becomes
    // empty.
    if (const auto* had = std::get_if<hosts::ProtocolTelnet>(&d.protocol)) prompts = *had;
    if (f.telnet->user_prompt) prompts.user_prompt = f.telnet->user_prompt->value_or("");
    if (f.telnet->password_prompt) prompts.pass_prompt = f.telnet->password_prompt->value_or("");
    d.protocol = prompts;
  }
  if (f.name) d.name = *f.name;
  if (f.host) d.address = *f.host;
  if (f.port) d.port = *f.port;
  if (f.notes) d.notes = *f.notes;
  auto group = group_of(data, f, d);
  if (!group) return std::unexpected(group.error());
  if (auto refused = apply_login(data, f, telnet, d)) return std::unexpected(*refused);

  // Stays absent unless the request sets a proxy route, so an unchanged proxy keeps its saved
  // password.
  NullableField<base::SecretString> proxy_password;
  if (f.route) {
    if (std::holds_alternative<route_fields::Direct>(*f.route)) {
      d.route = hosts::RouteDirect{};
    } else if (const auto* jump = std::get_if<route_fields::Jump>(&*f.route)) {
      auto chain = check_cli_jump_hosts(jump->hosts, mode, key, data);
      if (!chain) return std::unexpected(chain.error());
      d.route = hosts::RouteJump{std::move(*chain)};
    } else {
      auto& proxy = std::get<route_fields::Proxy>(*f.route);
      const std::string user(base::trim_unicode_white(proxy.user.value_or("")));
      // A password needs a user name for its key; one of only white space counts as empty.
      if (user.empty() && password_value(proxy.password))
        return std::unexpected(bad("cli.host.proxy_password_without_user"));
      d.route = hosts::set_proxy_user(hosts::RouteProxy{proxy_kind(proxy.kind), proxy.host, proxy.port, {}}, user);
      proxy_password = std::move(proxy.password);
    }
  }

  auto checked = hosts::check_host_draft(std::move(d));
  if (!checked) return std::unexpected(checked.error());
  HostChangePlan plan{std::move(*checked), std::move(*group), std::nullopt, std::nullopt};
  // `d` was moved from, so the keys below are read from the checked draft.
  const HostInput& c = plan.draft;
  // With a credential or without a password there is no secret of the host's own, and
  // `plan.password` stays empty.
  if (!c.credential_id && !c.no_password) {
    const auto now = keychain::SecretId::password(c.username, c.address, c.port);
    plan.password = PasswordPlan{now, plan_change(f.password, now, own_password_ref(base->existing))};
  }
  if (auto now = proxy_ref(c.route)) {
    // With no existing host to count there is no earlier key, so nothing is moved. If the proxy's
    // user, host or port changed and no password was given, the saved one moves to the new key.
    const auto earlier = base->existing ? proxy_ref(base->existing->route) : std::nullopt;
    plan.proxy_password = PasswordPlan{*now, plan_change(proxy_password, *now, earlier)};
  }
  return plan;
}

}  // namespace korvane::cli

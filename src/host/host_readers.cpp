/*
 * Turns a snapshot of the host form into one `HostSave`, a draft plus the changes its saved
 * secrets need, or into the message of the first check that fails. Control enters at
 * `read_host_save`, which parses the two delays and then branches by protocol into a serial,
 * telnet or SSH reader; the last two share the address, route and proxy password readers. A reader
 * returns at its first failure, so the order of its statements decides which message the user
 * sees. A finished draft goes through `guard` before it is returned. No state is kept between
 * calls.
 */
#include "host/host_readers.h"

#include <limits>

#include "base/unicode.h"
#include "hosts/database/host_writers.h"
#include "hosts/model/address.h"
#include "hosts/model/host_rules.h"
#include "i18n/i18n.h"
#include "shared/input.h"
#include "ssh/auth/otp.h"

namespace korvane::host {

namespace {

using Fail = std::unexpected<FormMessage>;

FormMessage message(std::string key, std::vector<std::pair<std::string, std::string>> args = {},
                    FormInput input = FormInput::None) {
  return FormMessage{std::move(key), std::move(args), input};
}

std::string trimmed(std::string_view text) {
  return std::string(base::trim_unicode_white(text));
}

base::SecretString trimmed(const base::SecretString& text) {
  return base::SecretString(base::trim_unicode_white(text.view()));
}

// The pair is (line, character), and the callers rely on that order for `first` and `second`. A
// wrong line delay hides a wrong character delay. `open_advanced` is left untouched on success, so
// the caller must initialise its flag.
std::expected<std::pair<std::uint32_t, std::uint32_t>, FormMessage> read_delays(const HostFormValues& f,
                                                                                bool* open_advanced) {
  const auto line = read_delay_input(f.line_delay, 10000);
  const auto character = line ? read_delay_input(f.character_delay, 1000) : std::nullopt;
  if (line && character) return std::pair{*line, *character};
  if (open_advanced) *open_advanced = true;
  if (!line) return Fail(message("host.dialog.line_delay_invalid", {{"max", "10000"}}, FormInput::LineDelay));
  return Fail(message("host.dialog.character_delay_invalid", {{"max", "1000"}}, FormInput::CharacterDelay));
}

// The option at `index` of a select, or the default when nothing is chosen.
template <class T>
T option(std::optional<int> index, std::initializer_list<T> options, std::size_t fallback) {
  // The sign is tested before the cast, which would turn -1 into a huge number. With the options
  // {5, 6, 7, 8} and fallback 3, index 2 gives 7, while no index, -1 or 4 gives 8. `fallback`
  // itself is not range checked, so it must be a position in the list.
  const std::size_t at = index && *index >= 0 && static_cast<std::size_t>(*index) < options.size()
                             ? static_cast<std::size_t>(*index)
                             : fallback;
  return *(options.begin() + at);
}

std::expected<hosts::HostInput, FormMessage> read_serial_draft(const HostFormValues& f) {
  hosts::HostInput d = hosts::new_serial_draft();
  d.address = trimmed(f.serial_device);
  if (d.address.empty()) return Fail(describe_host_draft_error(hosts::HostDraftError::Device));
  hosts::Host probe;
  probe.protocol = hosts::SerialSettings{};
  probe.address = d.address;
  if (!hosts::check_host_addresses(probe))
    return Fail(message("host.dialog.device_invalid", {}, FormInput::SerialDevice));
  const auto baud = parse_whole_u32(f.serial_baud);
  if (!baud || *baud == 0) return Fail(describe_host_draft_error(hosts::HostDraftError::Baud));
  hosts::SerialSettings s;
  s.baud = *baud;
  // Position 3 is 8 data bits; with the fallbacks below, an untouched form gives 8 data bits, no
  // parity, 1 stop bit and no flow control.
  s.data_bits = option<std::uint8_t>(f.serial_data_bits, {5, 6, 7, 8}, 3);
  s.parity = option(f.serial_parity, {hosts::Parity::None, hosts::Parity::Odd, hosts::Parity::Even}, 0);
  s.stop_bits = option<std::uint8_t>(f.serial_stop_bits, {1, 2}, 0);
  s.flow =
      option(f.serial_flow, {hosts::FlowControl::None, hosts::FlowControl::Hardware, hosts::FlowControl::Software}, 0);
  d.protocol = s;
  d.name = trimmed(f.name);
  if (d.name.empty()) d.name = d.address;
  d.notes = trimmed(f.notes);
  d.port = 22;
  d.group_id = f.group;
  return d;
}

// Takes username, address and port from `d` to name the saved entry, so the caller must have
// filled in all three, defaults included: a blank SSH user is keyed as "root", not as an empty
// name. Nullopt means that the saved password stays as it is.
std::optional<EntryChange> password_change(const SecretValue& field, const hosts::HostInput& d) {
  SecretChange change = field.change();
  if (std::holds_alternative<SecretKeep>(change)) return std::nullopt;
  return EntryChange{keychain::SecretId::password(d.username, d.address, d.port), std::move(change)};
}

// Runs last: what the readers built must also pass the hosts library's own check.
std::expected<hosts::HostInput, FormMessage> guard(hosts::HostInput draft) {
  auto checked = hosts::check_host_draft(std::move(draft));
  if (!checked) return Fail(describe_host_draft_error(checked.error()));
  return std::move(*checked);
}

std::expected<HostSave, FormMessage> read_ssh(const HostFormValues& f, std::pair<std::uint32_t, std::uint32_t> delays) {
  const std::string name = trimmed(f.name);
  auto address = read_host_address(f);
  if (!address) return Fail(address.error());
  // Tested before the route, so a form with neither a credential nor a jump host reports the
  // credential. The dereference of `f.credential` further down relies on this check.
  if (f.auth == FormAuth::Credential && !f.credential) return Fail(message("host.dialog.choose_credential"));
  auto route = read_route(f);
  if (!route) return Fail(route.error());
  auto totp = read_totp_fields(f);
  if (!totp) return Fail(totp.error());

  HostSave save;
  // An alias into `save`: it is moved into `guard` near the end, so `save.draft` must be assigned
  // anew before `save` is returned.
  hosts::HostInput& d = save.draft;
  d.name = name.empty() ? address->address : name;
  d.address = address->address;
  d.port = address->port;
  d.group_id = f.group;
  if (f.auth == FormAuth::Credential) {
    d.credential_id = f.credential->id;
    // The override typed beside the credential, which may be blank; the credential's own username
    // is not copied here, unlike in the telnet reader.
    d.username = trimmed(f.credential_username);
  } else {
    d.username = trimmed(f.username);
    if (d.username.empty()) d.username = "root";
    d.no_password = f.auth == FormAuth::NoPassword;
    if (f.auth == FormAuth::Password) save.password = password_change(f.password, d);
  }
  // Needs the route intact, so it runs before `*route` is moved into the draft.
  save.proxy_password = read_proxy_password_change(f.proxy_password, *route);
  d.notes = trimmed(f.notes);
  d.login_commands = hosts::normalize_login_commands(f.login_commands);
  d.route = std::move(*route);
  d.one_time_code = totp->setting;
  save.totp_secret = std::move(totp->secret);
  d.legacy_algorithms = f.legacy_algorithms;
  d.shell_only = f.shell_only;
  d.backspace = read_backspace(f);
  d.line_delay_ms = delays.first;
  d.character_delay_ms = delays.second;
  auto checked = guard(std::move(d));
  if (!checked) return Fail(checked.error());
  save.draft = std::move(*checked);
  return save;
}

std::expected<HostSave, FormMessage> read_telnet(const HostFormValues& f,
                                                 std::pair<std::uint32_t, std::uint32_t> delays) {
  HostSave save;
  hosts::HostInput& d = save.draft;
  // Starts from the telnet draft's defaults, which stay in force for the username and the password
  // flag when automatic login is off.
  d = hosts::new_telnet_draft();
  auto address = read_host_address(f);
  if (!address) return Fail(address.error());
  d.address = address->address;
  d.port = address->port;
  d.name = trimmed(f.name);
  if (d.name.empty()) d.name = d.address;
  d.protocol = hosts::ProtocolTelnet{trimmed(f.telnet_user_prompt), trimmed(f.telnet_pass_prompt)};
  d.group_id = f.group;
  if (f.telnet_auto_login && f.telnet_auth == 0) {
    // The typed password is the host's own: the telnet login reads it only then.
    d.username = trimmed(f.telnet_user);
    d.no_password = false;
  } else if (f.telnet_auto_login) {
    if (!f.telnet_credential) return Fail(message("host.dialog.choose_credential"));
    d.credential_id = f.telnet_credential->id;
    d.username = f.telnet_credential->username;
    d.no_password = false;
  }
  auto route = read_route(f);
  if (!route) return Fail(route.error());
  for (std::size_t i = 0; i < f.login_rules.size(); ++i) {
    const LoginRuleValues& row = f.login_rules[i];
    hosts::LoginRule rule{row.rule_id, row.expect, {}, row.hidden};
    // A row has three ways to pass: plain text goes into the rule, typed hidden text goes into
    // `rule_secrets` under the row's id, and an empty hidden row needs `text_kept` and adds no
    // secret.
    if (!row.hidden) {
      rule.send = std::string(row.send.view());
    } else if (!row.send.empty()) {
      save.rule_secrets.emplace_back(row.rule_id, row.send);
    } else if (!row.text_kept) {
      return Fail(message("host.dialog.login_rule_password_required", {{"number", std::to_string(i + 1)}}));
    }
    d.login_rules.push_back(std::move(rule));
  }
  save.proxy_password = read_proxy_password_change(f.proxy_password, *route);
  d.notes = trimmed(f.notes);
  d.route = std::move(*route);
  d.backspace = read_backspace(f);
  d.line_delay_ms = delays.first;
  d.character_delay_ms = delays.second;
  // Waits until username, address and port are in the draft, since they form the entry's key, and
  // must run before `d` is moved into `guard`.
  if (f.telnet_auto_login && f.telnet_auth == 0) save.password = password_change(f.telnet_password, d);
  auto checked = guard(std::move(d));
  if (!checked) return Fail(checked.error());
  save.draft = std::move(*checked);
  return save;
}

}  // namespace

QString form_message_text(const FormMessage& m) {
  if (m.args.empty()) return i18n::localize(m.key);
  i18n::Args args;
  for (const auto& [name, value] : m.args) args.emplace_back(name, value);
  return i18n::localize(m.key, args);
}

std::optional<std::uint32_t> parse_whole_u32(std::string_view text) {
  text = base::trim_unicode_white(text);
  // One plus sign at most, and only after trimming: "+5" gives 5, while "++5" and "+ 5" fail on
  // their second character. A minus sign is refused by the digit test, so "-0" fails too.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so `value` is at most 4294967295 before the next multiplication and
    // the 64-bit product cannot wrap, however long the text. "4294967296" fails on its last digit.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> read_delay_input(std::string_view text, std::uint32_t max) {
  // Blank text must be caught before parsing, since `parse_whole_u32` refuses it; nullopt from
  // this function therefore means wrong text, not a missing value.
  if (base::trim_unicode_white(text).empty()) return 0;
  auto value = parse_whole_u32(text);
  if (!value || *value > max) return std::nullopt;
  return value;
}

std::expected<HostAddress, FormMessage> read_host_address(const HostFormValues& f) {
  HostAddress out;
  out.address = trimmed(f.address);
  if (out.address.empty()) return Fail(describe_host_draft_error(hosts::HostDraftError::Address));
  if (!hosts::is_valid_host_address(out.address))
    return Fail(message("host.dialog.address_invalid", {{"address", out.address}}, FormInput::Address));
  // Done after the validity check, so that a refusal quotes the trimmed text as typed. The bare
  // form goes into the draft and into the password entry's key.
  out.address = hosts::bare_host_address(out.address);
  auto port = shared::parse_port(f.port);
  if (!port) return Fail(describe_host_draft_error(hosts::HostDraftError::Port));
  out.port = *port;
  return out;
}

std::expected<hosts::Route, FormMessage> read_route(const HostFormValues& f) {
  switch (f.route) {
    case FormRoute::Direct: return hosts::RouteDirect{};
    case FormRoute::Jump: {
      if (f.jumps.empty()) return Fail(describe_host_draft_error(hosts::HostDraftError::NoJumpHosts));
      // A single empty hop refuses the whole route. An accepted list is passed on as it stands,
      // with its order and any duplicates.
      for (const auto& hop : f.jumps)
        if (!hop) return Fail(describe_host_draft_error(hosts::HostDraftError::DeletedJumpHost));
      return hosts::RouteJump{f.jumps};
    }
    case FormRoute::Proxy: {
      hosts::RouteProxy proxy;
      proxy.host = trimmed(f.proxy_host);
      if (proxy.host.empty()) return Fail(describe_host_draft_error(hosts::HostDraftError::ProxyAddress));
      if (!hosts::is_valid_host_address(proxy.host))
        return Fail(message("host.dialog.address_invalid", {{"address", proxy.host}}, FormInput::ProxyHost));
      proxy.host = hosts::bare_host_address(proxy.host);
      auto port = shared::parse_port(f.proxy_port);
      if (!port) return Fail(describe_host_draft_error(hosts::HostDraftError::ProxyPort));
      proxy.port = *port;
      proxy = hosts::set_proxy_user(std::move(proxy), trimmed(f.proxy_username));
      // Asks the proxy as built, not the form field, whether there is a user, so a username of
      // blanks counts as none. Without a user there is no entry under which the password could be
      // saved.
      if (!proxy.username && !f.proxy_password.text.empty())
        return Fail(message("host.dialog.proxy_password_needs_user", {}, FormInput::ProxyUsername));
      proxy.kind = f.proxy_kind == 1 ? hosts::ProxyKind::Socks5 : hosts::ProxyKind::Http;
      return proxy;
    }
    case FormRoute::ProxyCommand: {
      std::string command = trimmed(f.proxy_command);
      if (command.empty()) return Fail(describe_host_draft_error(hosts::HostDraftError::ProxyCommand));
      return hosts::RouteProxyCommand{std::move(command)};
    }
  }
  return hosts::RouteDirect{};
}

std::expected<OneTimeCodeRead, FormMessage> read_totp_fields(const HostFormValues& f) {
  OneTimeCodeRead out;
  if (!f.totp_enabled || f.temporary || f.protocol != FormProtocol::Ssh) return out;
  out.setting.on = true;
  if (std::string prompt = trimmed(f.totp_prompt); !prompt.empty()) out.setting.prompt = std::move(prompt);
  const base::SecretString secret = trimmed(f.totp_secret.text);
  if (!secret.empty()) {
    if (!ssh::decode_otp_secret(secret.view()))
      return Fail(message("host.dialog.totp_secret_invalid", {}, FormInput::TotpSecret));
    // Decoding above is only a check; the normalised text is handed on, not the decoded bytes.
    out.secret = ssh::normalize_otp_secret(secret.view());
    return out;
  }
  // With the field empty, a saved secret that was not loaded into it is kept. Once loaded, an
  // empty field means that the text was cleared, which is refused while codes are on.
  if (f.saved_totp && !f.totp_secret.loaded) return out;
  return Fail(message("host.dialog.totp_secret_required", {}, FormInput::TotpSecret));
}

hosts::BackspaceMode read_backspace(const HostFormValues& f) {
  // An empty optional compares unequal to 1, so an unset select gives `Delete` too.
  if (f.temporary || f.backspace != 1) return hosts::BackspaceMode::Delete;
  return hosts::BackspaceMode::ControlH;
}

std::optional<EntryChange> read_proxy_password_change(const SecretValue& field, const hosts::Route& route) {
  const auto* proxy = std::get_if<hosts::RouteProxy>(&route);
  if (!proxy || !proxy->username) return std::nullopt;
  SecretChange change = field.change();
  if (std::holds_alternative<SecretKeep>(change)) return std::nullopt;
  return EntryChange{keychain::SecretId::proxy(*proxy->username, proxy->host, proxy->port), std::move(change)};
}

std::expected<HostSave, FormMessage> read_host_save(const HostFormValues& f, bool* open_advanced) {
  // The delays come first for each protocol, so a wrong one is reported even when the address is
  // missing as well.
  auto delays = read_delays(f, open_advanced);
  if (!delays) return Fail(delays.error());
  switch (f.protocol) {
    case FormProtocol::Serial: {
      auto draft = read_serial_draft(f);
      if (!draft) return Fail(draft.error());
      draft->backspace = read_backspace(f);
      draft->line_delay_ms = delays->first;
      draft->character_delay_ms = delays->second;
      auto checked = guard(std::move(*draft));
      if (!checked) return Fail(checked.error());
      HostSave save;
      save.draft = std::move(*checked);
      return save;
    }
    case FormProtocol::Telnet: return read_telnet(f, *delays);
    case FormProtocol::Ssh: break;
  }
  return read_ssh(f, *delays);
}

// The readers use this for their own early checks too, so the same fault gets the same text
// whether a reader or `guard` finds it.
FormMessage describe_host_draft_error(hosts::HostDraftError error) {
  using E = hosts::HostDraftError;
  switch (error) {
    case E::Address: return message("host.draft.address", {}, FormInput::Address);
    case E::Port: return message("host.draft.port", {}, FormInput::Port);
    case E::Device: return message("host.draft.device", {}, FormInput::SerialDevice);
    case E::Baud: return message("host.draft.baud", {}, FormInput::SerialBaud);
    case E::NoJumpHosts: return message("host.draft.no_jump_hosts");
    case E::DeletedJumpHost: return message("host.draft.deleted_jump_host");
    case E::ProxyAddress: return message("host.draft.proxy_address", {}, FormInput::ProxyHost);
    case E::ProxyPort: return message("host.draft.proxy_port", {}, FormInput::ProxyPort);
    case E::ProxyCommand: return message("host.draft.proxy_command", {}, FormInput::ProxyCommand);
    case E::ProxyCommandNeedsSsh: return message("host.draft.proxy_command_needs_ssh");
  }
  return message("host.draft.address", {}, FormInput::Address);
}

}  // namespace korvane::host

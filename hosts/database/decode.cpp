/*
 * Turns the current row of each load statement into a record, with columns addressed by position,
 * so a change to a select's column order must be matched here. A decoder reads its columns into
 * locals, where a failed read returns the error, and builds the record afterwards. Bookmarks,
 * forwards, credentials and AI providers give no record for an unknown code, while a host falls
 * back to defaults for its route, protocol and serial settings and still loads.
 */
#include "hosts/database/decode.h"

#include <nlohmann/json.hpp>

#include "base/try.h"
#include "hosts/model/codes.h"
#include "hosts/model/host_rules.h"

namespace korvane::hosts {
namespace {

// Picks the route from its code and the optional columns that go with it. A code without the
// columns it needs reads as direct: "proxy" with a NULL port gives RouteDirect, and so does an
// unknown code.
Route decode_route(const std::string& route, const std::optional<std::string>& kind,
                   const std::optional<std::string>& host, const std::optional<std::uint16_t>& port,
                   const std::optional<std::string>& user,
                   const std::optional<std::string>& command) {
  if (route == "jump") return RouteJump{};
  if (route == "proxy" && kind && host && port && (*kind == "http" || *kind == "socks5")) {
    RouteProxy p;
    p.kind = *kind == "socks5" ? ProxyKind::Socks5 : ProxyKind::Http;
    p.host = *host;
    p.port = *port;
    // A stored empty name counts as no name, so the proxy's username stays unset.
    if (user && !user->empty()) p.username = *user;
    return p;
  }
  if (route == "proxy-command" && command) return RouteProxyCommand{*command};
  return RouteDirect{};
}

// Starts from the defaults of SerialSettings and replaces just the values that are present and
// valid, so one bad column does not cost the others.
SerialSettings decode_serial(const std::optional<std::uint32_t>& baud,
                             const std::optional<std::int64_t>& bits,
                             const std::optional<std::string>& parity,
                             const std::optional<std::int64_t>& stop,
                             const std::optional<std::string>& flow) {
  SerialSettings s;
  if (baud) s.baud = *baud;
  // The range is checked on the wide integer before the cast to eight bits; cast first, 264 would
  // wrap to 8 and pass.
  if (bits && *bits >= 5 && *bits <= 8) s.data_bits = static_cast<std::uint8_t>(*bits);
  // An empty optional equals no text, so NULL and unknown codes alike keep the default here and
  // for the flow control below.
  if (parity == "odd") s.parity = Parity::Odd;
  if (parity == "even") s.parity = Parity::Even;
  if (stop && (*stop == 1 || *stop == 2)) s.stop_bits = static_cast<std::uint8_t>(*stop);
  if (flow == "rts-cts") s.flow = FlowControl::Hardware;
  if (flow == "xon-xoff") s.flow = FlowControl::Software;
  return s;
}

}  // namespace

// No column here holds a text code, so a row either gives a group or fails with an error; there is
// no skipped case. A NULL parent gives a group without a parent id.
DbResult<Group> decode_group(const Statement& r) {
  Group g;
  KORVANE_TRY(id, r.integer(0));
  KORVANE_TRY(name, r.text(1));
  KORVANE_TRY(parent, r.opt_integer(2));
  KORVANE_TRY(sort, r.integer(3));
  KORVANE_TRY(expanded, r.flag(4));
  KORVANE_TRY(sync_id, r.text(5));
  KORVANE_TRY(edited, r.integer(6));
  g.id = id;
  g.name = std::move(name);
  g.parent_id = parent;
  g.sort_order = sort;
  g.expanded = expanded;
  g.sync_id = std::move(sync_id);
  g.edited_ms = edited;
  return g;
}

// Reads all 40 columns, 0 to 39, before the first assignment, so a failed read leaves the host
// untouched. A new column needs a position here that agrees with the select.
DbResult<void> decode_host(const Statement& r, Host& h) {
  KORVANE_TRY(id, r.integer(0));
  KORVANE_TRY(public_id, r.opt_text(1));
  KORVANE_TRY(group_id, r.opt_integer(2));
  KORVANE_TRY(sort, r.integer(3));
  KORVANE_TRY(name, r.text(4));
  KORVANE_TRY(address, r.text(5));
  KORVANE_TRY(port, r.port(6));
  KORVANE_TRY(auth, r.text(7));
  KORVANE_TRY(username, r.opt_text(8));
  KORVANE_TRY(credential_id, r.opt_integer(9));
  KORVANE_TRY(route, r.text(10));
  KORVANE_TRY(proxy_kind, r.opt_text(11));
  KORVANE_TRY(proxy_host, r.opt_text(12));
  KORVANE_TRY(proxy_port, r.opt_port(13));
  KORVANE_TRY(proxy_user, r.opt_text(14));
  KORVANE_TRY(notes, r.text(15));
  KORVANE_TRY(os, r.opt_text(16));
  KORVANE_TRY(protocol, r.text(17));
  KORVANE_TRY(baud, r.opt_count(18));
  KORVANE_TRY(bits, r.opt_integer(19));
  KORVANE_TRY(parity, r.opt_text(20));
  KORVANE_TRY(stop, r.opt_integer(21));
  KORVANE_TRY(flow, r.opt_text(22));
  KORVANE_TRY(user_prompt, r.opt_text(23));
  KORVANE_TRY(pass_prompt, r.opt_text(24));
  KORVANE_TRY(sidebar, r.opt_text(25));
  KORVANE_TRY(edited, r.integer(26));
  KORVANE_TRY(follow, r.opt_integer(27));
  KORVANE_TRY(cred_user, r.opt_text(28));
  KORVANE_TRY(otc, r.flag(29));
  KORVANE_TRY(otc_prompt, r.opt_text(30));
  KORVANE_TRY(login_commands, r.text(31));
  KORVANE_TRY(proxy_command, r.opt_text(32));
  KORVANE_TRY(sync_browsing, r.flag(33));
  KORVANE_TRY(legacy, r.flag(34));
  KORVANE_TRY(backspace, r.text(35));
  KORVANE_TRY(shell_only, r.flag(36));
  KORVANE_TRY(line_delay, r.count(37));
  KORVANE_TRY(char_delay, r.count(38));
  KORVANE_TRY(history, r.opt_text(39));

  h.id = id;
  h.public_id = public_id.value_or("");
  h.group_id = group_id;
  h.name = std::move(name);
  h.address = std::move(address);
  h.port = port;
  // Just this code is tested; any other leaves the flag false. Whether a credential is linked is
  // told by credential_id, not by the auth text.
  h.no_password = auth == "no-password";
  // The host's own name wins, then the one kept beside a credential link; with both NULL the name
  // is empty.
  h.username = username ? *username : cred_user.value_or("");
  h.credential_id = credential_id;
  h.route = decode_route(route, proxy_kind, proxy_host, proxy_port, proxy_user, proxy_command);
  h.notes = std::move(notes);
  if (os) h.os = canonical_os_name(*os);
  if (protocol == "serial")
    h.protocol = decode_serial(baud, bits, parity, stop, flow);
  else if (protocol == "telnet")
    h.protocol = ProtocolTelnet{user_prompt.value_or(""), pass_prompt.value_or("")};
  else
    h.protocol = ProtocolSsh{};
  h.sidebar_tool = std::move(sidebar);
  h.sort_order = sort;
  h.edited_ms = edited;
  // Three states are stored: NULL leaves the setting unset, 0 turns it off and any other number
  // turns it on.
  if (follow) h.directory_follow = *follow != 0;
  // With the flag off a stored prompt is dropped, so a prompt is kept only together with an active
  // one-time code.
  h.one_time_code = otc ? OneTimeCode{true, std::move(otc_prompt)} : OneTimeCode{};
  h.login_commands = std::move(login_commands);
  h.sync_browsing = sync_browsing;
  h.legacy_algorithms = legacy;
  h.backspace = backspace == "control-h" ? BackspaceMode::ControlH : BackspaceMode::Delete;
  h.shell_only = shell_only;
  h.line_delay_ms = line_delay;
  h.character_delay_ms = char_delay;
  // A name that fails the check is left out, and the host loads without a history file.
  if (history && is_valid_history_file(*history)) h.history_file = std::move(history);
  return {};
}

DbResult<std::optional<Bookmark>> decode_bookmark(const Statement& r) {
  KORVANE_TRY(host_id, r.integer(0));
  KORVANE_TRY(side, r.text(1));
  KORVANE_TRY(path, r.text(2));
  KORVANE_TRY(sort, r.integer(3));
  KORVANE_TRY(edited, r.integer(4));
  // The side is parsed after all the reads, so a column error is reported even when the side is
  // unknown too.
  auto s = parse_side(side);
  if (!s) return std::optional<Bookmark>{};
  return std::optional<Bookmark>(Bookmark{host_id, *s, std::move(path), sort, edited});
}

// A forward with an unknown kind is skipped, whereas one without a full target is still returned.
DbResult<std::optional<Forward>> decode_forward(const Statement& r) {
  KORVANE_TRY(id, r.integer(0));
  KORVANE_TRY(host_id, r.integer(1));
  KORVANE_TRY(name, r.text(2));
  KORVANE_TRY(kind, r.text(3));
  KORVANE_TRY(bind_host, r.text(4));
  KORVANE_TRY(bind_port, r.port(5));
  KORVANE_TRY(target_host, r.opt_text(6));
  KORVANE_TRY(target_port, r.opt_port(7));
  KORVANE_TRY(auto_start, r.flag(8));
  KORVANE_TRY(sort, r.integer(9));
  KORVANE_TRY(sync_id, r.text(10));
  KORVANE_TRY(edited, r.integer(11));
  auto k = parse_forward_kind(kind);
  if (!k) return std::optional<Forward>{};
  Forward f;
  f.id = id;
  f.host_id = host_id;
  f.name = std::move(name);
  f.kind = *k;
  f.bind_host = std::move(bind_host);
  f.bind_port = bind_port;
  // A target needs both halves: a host with a NULL port, or a port with a NULL host, leaves the
  // target unset.
  if (target_host && target_port) f.target = ForwardTarget{std::move(*target_host), *target_port};
  f.auto_start = auto_start;
  f.sort_order = sort;
  f.sync_id = std::move(sync_id);
  f.edited_ms = edited;
  return std::optional<Forward>(std::move(f));
}

// A NULL key path stays an empty optional and does not skip the row; an unknown kind does.
DbResult<std::optional<Credential>> decode_credential(const Statement& r) {
  KORVANE_TRY(id, r.integer(0));
  KORVANE_TRY(keychain_id, r.text(1));
  KORVANE_TRY(name, r.text(2));
  KORVANE_TRY(kind, r.text(3));
  KORVANE_TRY(username, r.text(4));
  KORVANE_TRY(key_path, r.opt_text(5));
  KORVANE_TRY(sort, r.integer(6));
  KORVANE_TRY(edited, r.integer(7));
  auto k = parse_credential_kind(kind);
  if (!k) return std::optional<Credential>{};
  return std::optional<Credential>(Credential{id, std::move(keychain_id), std::move(name), *k,
                                              std::move(username), std::move(key_path), sort,
                                              edited});
}

// The reads do not run in column order; the numbers tie them to the select: id 0, name 1, sync id
// 2, edit stamp 3, parent 4, sort 5. The order of the reads decides just which error is returned
// when several columns are bad.
DbResult<SnippetCategory> decode_snippet_category(const Statement& r) {
  KORVANE_TRY(parent, r.opt_integer(4));
  KORVANE_TRY(id, r.integer(0));
  KORVANE_TRY(name, r.text(1));
  KORVANE_TRY(sort, r.integer(5));
  KORVANE_TRY(sync_id, r.text(2));
  KORVANE_TRY(edited, r.integer(3));
  return SnippetCategory{id, std::move(name), parent, sort, std::move(sync_id), edited};
}

DbResult<Snippet> decode_snippet(const Statement& r) {
  KORVANE_TRY(id, r.integer(0));
  KORVANE_TRY(category, r.opt_integer(1));
  KORVANE_TRY(name, r.text(2));
  KORVANE_TRY(command, r.text(3));
  KORVANE_TRY(scope_group, r.opt_integer(4));
  KORVANE_TRY(scope_host, r.opt_integer(5));
  KORVANE_TRY(run_on_click, r.flag(6));
  KORVANE_TRY(sync_id, r.text(7));
  KORVANE_TRY(edited, r.integer(8));
  KORVANE_TRY(sort, r.integer(9));
  Snippet s;
  s.id = id;
  s.category_id = category;
  s.name = std::move(name);
  s.command = std::move(command);
  // The group is tested first and wins if both ids are set; with neither, the scope keeps the
  // default of Snippet.
  if (scope_group)
    s.scope = ScopeGroup{*scope_group};
  else if (scope_host)
    s.scope = ScopeHost{*scope_host};
  s.run_on_click = run_on_click;
  s.sync_id = std::move(sync_id);
  s.edited_ms = edited;
  s.sort_order = sort;
  return s;
}

// The record is filled by position in the braces, so those values must follow the member order of
// TerminalGroup, whatever order the reads have.
DbResult<TerminalGroup> decode_terminal_group(const Statement& r) {
  KORVANE_TRY(name, r.text(1));
  KORVANE_TRY(id, r.integer(0));
  KORVANE_TRY(sort, r.integer(2));
  KORVANE_TRY(expanded, r.flag(3));
  return TerminalGroup{id, std::move(name), sort, expanded};
}

// Group, title and directory may be NULL and are passed on as empty optionals.
DbResult<SavedTerminal> decode_saved_terminal(const Statement& r) {
  KORVANE_TRY(name, r.text(2));
  KORVANE_TRY(id, r.integer(0));
  KORVANE_TRY(group, r.opt_integer(1));
  KORVANE_TRY(renamed, r.flag(3));
  KORVANE_TRY(title, r.opt_text(4));
  KORVANE_TRY(directory, r.opt_text(5));
  KORVANE_TRY(sort, r.integer(6));
  return SavedTerminal{id, group, std::move(name), renamed, std::move(title), std::move(directory),
                       sort};
}

std::optional<std::vector<std::string>> parse_model_names(std::string_view text) {
  // The last argument turns exceptions off: malformed or empty text gives a discarded value, which
  // the next line turns into none.
  auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded() || !json.is_array()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& item : json) {
    // One item of another type rejects the whole list: ["a", 1] gives none, while [] gives an
    // empty list.
    if (!item.is_string()) return std::nullopt;
    names.push_back(item.get<std::string>());
  }
  return names;
}

DbResult<std::optional<AiProvider>> decode_ai_provider(const Statement& r) {
  KORVANE_TRY(id, r.integer(0));
  KORVANE_TRY(public_id, r.text(1));
  KORVANE_TRY(name, r.text(2));
  KORVANE_TRY(protocol, r.text(3));
  KORVANE_TRY(base_url, r.text(4));
  KORVANE_TRY(models, r.text(5));
  KORVANE_TRY(sort, r.integer(6));
  KORVANE_TRY(edited, r.integer(7));
  KORVANE_TRY(context, r.opt_integer(8));
  auto p = parse_provider_protocol(protocol);
  auto names = parse_model_names(models);
  // A model list that does not parse skips the provider just as an unknown protocol does; an empty
  // list is accepted.
  if (!p || !names) return std::optional<AiProvider>{};
  return std::optional<AiProvider>(AiProvider{id, std::move(public_id), std::move(name), *p,
                                              std::move(base_url), std::move(*names), sort,
                                              edited, context});
}

}  // namespace korvane::hosts

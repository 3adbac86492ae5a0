/*
 * Holds the rules that bring host fields into their settled form and the copies between HostInput
 * and Host. settle_credential_link makes the credential reference, user name and no_password flag
 * agree with each other. normalize_login_commands produces LF-separated text, which
 * login_command_lines later splits again for SSH hosts. clone_host_details and new_host_record
 * copy field by field in opposite directions, so a new HostInput field has to be added to both or
 * it silently falls back to its default.
 */
#include "hosts/model/host_rules.h"

#include <algorithm>

#include "hosts/model/ids.h"

namespace korvane::hosts {
namespace {

// Compares bytes directly, so the locale plays no part and bytes of multi-byte UTF-8 characters
// never count as white space.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string trim_copy(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Returns early for serial hosts, which lose the reference but keep user name and no_password as
// given. A reference that is found wins over no_password; one that is not found is dropped.
SettledInput settle_credential_link(const std::vector<Credential>& credentials, HostInput input) {
  SettledInput out;
  if (std::holds_alternative<SerialSettings>(input.protocol)) {
    input.credential_id.reset();
    out.input = std::move(input);
    return out;
  }
  const Credential* found = nullptr;
  if (input.credential_id) {
    auto it = std::find_if(credentials.begin(), credentials.end(),
                           [&](const Credential& c) { return c.id == *input.credential_id; });
    if (it != credentials.end()) found = &*it;
  }
  if (found) {
    input.no_password = false;
    std::string trimmed = trim_copy(input.username);
    // With a credential for "deploy", both "" and " deploy " follow it, while " me " stays the
    // host's own name as "me".
    if (trimmed.empty() || trimmed == found->username) {
      input.username = found->username;
      out.username_follows_credential = true;
    } else {
      input.username = std::move(trimmed);
    }
  } else {
    // Read before the reset: only an SSH host that loses a dangling reference gets "root", while
    // one that never had a credential keeps its blank name.
    bool had_id = input.credential_id.has_value();
    input.credential_id.reset();
    if (had_id && std::holds_alternative<ProtocolSsh>(input.protocol) && trim_copy(input.username).empty())
      input.username = "root";
  }
  out.input = std::move(input);
  return out;
}

std::string normalize_login_commands(std::string_view text) {
  std::string unified;
  unified.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      unified.push_back('\n');
      // Skips the LF of a CRLF pair, so "a\r\n\rb" becomes "a\n\nb": one break for the pair, one
      // for the lone CR.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      unified.push_back(text[i]);
    }
  }
  // These views point into unified, which must stay unchanged until out is built.
  std::vector<std::string_view> lines;
  std::string_view rest(unified);
  for (;;) {
    auto nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  auto blank = [](std::string_view l) { return std::all_of(l.begin(), l.end(), is_space); };
  // If every line is blank, first reaches last, the second loop stops at once and the result is
  // empty.
  size_t first = 0, last = lines.size();
  while (first < last && blank(lines[first])) ++first;
  while (last > first && blank(lines[last - 1])) --last;
  std::string out;
  for (size_t i = first; i < last; ++i) {
    if (i > first) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

std::vector<std::string> login_command_lines(const Host& host) {
  std::vector<std::string> out;
  // Without the empty test the loop below would return one empty line for empty text.
  if (!host.is_ssh() || host.login_commands.empty()) return out;
  std::string_view rest(host.login_commands);
  for (;;) {
    auto nl = rest.find('\n');
    out.emplace_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return out;
}

HostInput clone_host_details(const Host& h) {
  HostInput in;
  in.name = h.name;
  in.address = h.address;
  in.port = h.port;
  in.username = h.username;
  in.no_password = h.no_password;
  in.group_id = h.group_id;
  in.credential_id = h.credential_id;
  in.route = clone_route(h.route);
  in.notes = h.notes;
  in.protocol = h.protocol;
  in.login_commands = h.login_commands;
  in.one_time_code = h.one_time_code;
  in.login_rules = clone_login_rules(h.login_rules);
  in.line_delay_ms = h.line_delay_ms;
  in.character_delay_ms = h.character_delay_ms;
  in.legacy_algorithms = h.legacy_algorithms;
  in.backspace = h.backspace;
  in.shell_only = h.shell_only;
  return in;
}

Host new_host_record(HostInput in, Id id) {
  Host h;
  h.id = id;
  // Fresh for each record, so a host made from another's details gets its own one-time-code entry,
  // which is keyed by public_id.
  h.public_id = new_public_id();
  h.name = std::move(in.name);
  h.address = std::move(in.address);
  h.port = in.port;
  h.username = std::move(in.username);
  h.no_password = in.no_password;
  h.group_id = in.group_id;
  h.credential_id = in.credential_id;
  h.route = std::move(in.route);
  h.notes = std::move(in.notes);
  h.protocol = std::move(in.protocol);
  h.login_commands = std::move(in.login_commands);
  h.one_time_code = std::move(in.one_time_code);
  h.login_rules = std::move(in.login_rules);
  h.line_delay_ms = in.line_delay_ms;
  h.character_delay_ms = in.character_delay_ms;
  h.legacy_algorithms = in.legacy_algorithms;
  h.backspace = in.backspace;
  h.shell_only = in.shell_only;
  return h;
}

}  // namespace korvane::hosts

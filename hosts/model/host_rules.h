#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hosts/model/records.h"

namespace korvane::hosts {

struct SettledInput {
  HostInput input;
  bool username_follows_credential = false;
};

// Settles the credential reference and the user name of an input against the list.
SettledInput settle_credential_link(const std::vector<Credential>& credentials, HostInput input);

// CRLF and lone CR become LF; blank lines at both ends are dropped.
std::string normalize_login_commands(std::string_view text);
// The lines of an SSH host's login commands; empty for other hosts.
std::vector<std::string> login_command_lines(const Host& host);

// Trims white space at both ends (ASCII white space).
std::string trim_copy(std::string_view text);

}  // namespace korvane::hosts

#pragma once

#include <string>
#include <string_view>

namespace korvane::hosts {

// True when the text, trimmed and with one pair of enclosing brackets removed, is an
// IPv4 or IPv6 address.
bool is_ip_literal(std::string_view address);

// True for "localhost" (any ASCII case), 127.x.y.z in strict dotted form, and ::1.
bool is_loopback_host(std::string_view address);

// An address a host may be saved with: a host name (letters, digits, '-', '_' and '.',
// labels not starting with '-'; letters and digits of any script in UTF-8 too), an IPv4 address, or an IPv6 literal (optionally in
// brackets, with a plain zone name). Anything else could smuggle text into a
// known-hosts line, a proxy request or a command line later.
bool is_valid_host_address(std::string_view address);

// The one form an address is kept and connected with: an IPv6 literal loses the brackets
// the form may have put around it ("[::1]" is "::1"), since neither the resolver nor a
// proxy command's %h takes them. Anything else comes back as it is.
std::string bare_host_address(std::string_view address);

}  // namespace korvane::hosts

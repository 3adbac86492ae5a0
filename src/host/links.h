#pragma once

// ssh:// and sftp:// links (user[:password]@address[:port]), as launch requests and the
// command line hand them in; a link's host becomes a temporary host of this run.

#include <QString>
#include <expected>
#include <optional>
#include <string_view>

#include "base/secure.h"
#include "host/store.h"

namespace korvane::host {

struct LinkTarget {
  hosts::HostInput host;
  bool sftp = false;  // an sftp:// link: a file explorer rather than a terminal
  // Read so that it can be wiped; the login asks for it rather than keep it.
  std::optional<base::SecretString> password;
};

// The link's host, or the translated reason it cannot be used ("host.link.*"). A session
// name, trimmed, names the host when it is not blank.
std::expected<LinkTarget, QString> parse_host_link(std::string_view link,
                                                   std::optional<std::string_view> session_name = std::nullopt);

// Adds the link's host as a temporary host brought in by a link; none when the store
// refuses its address.
std::optional<hosts::Id> add_link_host(HostStore& store, const LinkTarget& target);

}  // namespace korvane::host

#pragma once

// ssh:// and sftp:// links (user[:password]@address[:port]), as launch requests and the
// command line hand them in. Apart from the hosts panel, so that its fuzz target needs none
// of the widgets.

#include <QString>
#include <expected>
#include <optional>
#include <string_view>

#include "base/secure.h"
#include "hosts/model/records.h"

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

}  // namespace korvane::host

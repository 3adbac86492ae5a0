#pragma once

// A session file named at launch (an Xshell ".xsh" file) opened as a link would be.

#include <QString>
#include <expected>
#include <optional>
#include <string_view>

#include "app/startup/open_link.h"
#include "host/link_parse.h"

namespace korvane::host {

// The file's SSH host, or the translated reason it cannot be opened ("host.session_file.*").
// A session name, trimmed, names the host when it is not blank; else the file's stem does.
std::expected<LinkTarget, QString> parse_session_request(const startup::SessionFile& file,
                                                         std::optional<std::string_view> session_name = std::nullopt);

}  // namespace korvane::host

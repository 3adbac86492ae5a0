#pragma once

#include <expected>
#include <string>

#include "app/startup/open_link.h"
#include "app/startup/strict_json.h"

namespace korvane::cli {

using startup::OpenLink;

// {"url": ..., "tab": ... when present, "session": ... when present}
startup::Json write_open_link(const OpenLink& link);

// The object form (unknown members ignored, a null "tab" or "session" counts as none)
// or the array form [url, tab, session]. Fails with the reader's message.
std::expected<OpenLink, std::string> read_open_link(const startup::Json& value);

}  // namespace korvane::cli

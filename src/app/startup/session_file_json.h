#pragma once

#include <expected>
#include <string>

#include "app/startup/open_link.h"
#include "app/startup/strict_json.h"

namespace korvane::startup {

// {"path": ..., "text": {"Ok": ...} | {"Err": "missing"} | {"Err": {"failed": ...}}}
Json session_file_to_json(const SessionFile& file);

// Reads the object form or the two-element array form [path, text]; other members are
// skipped. Fails with the reader's message.
std::expected<SessionFile, std::string> deserialize_session_file(const Json& value);

// Reads the "text" member of a session file record.
std::expected<SessionOutcome, std::string> read_session_outcome(const Json& value);

}  // namespace korvane::startup

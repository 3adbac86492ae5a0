#pragma once

// The hosts an OpenSSH known_hosts file holds keys for. The file names no users, so each
// candidate logs in as "root"; hashed names cannot be read back and are only counted.

#include <string_view>

#include "host/import/source.h"

namespace korvane::host {

// Candidates in file order, one per new (lower-cased host, port); `hashed_skipped` counts
// the hashed lines. Marker lines (@cert-authority, @revoked), negated and wildcard patterns
// and malformed pieces are passed over.
ImportFound read_known_hosts(std::string_view text);

}  // namespace korvane::host

#pragma once

// What every import reader promises of its candidates, checked by the fuzz targets: a
// port from 1 to 65535, an address that is trimmed and not empty, a normalised group path,
// and valid UTF-8 in every text.

#include <vector>

#include "base/unicode.h"
#include "host/import/source.h"
#include "testsupport/fuzz_check.h"

namespace korvane::host {

inline void check_candidates(const std::vector<ImportCandidate>& candidates) {
  for (const auto& c : candidates) {
    FUZZ_CHECK(c.port >= 1);
    FUZZ_CHECK(!c.address.empty());
    FUZZ_CHECK(base::trim_unicode_white(c.address) == c.address);
    FUZZ_CHECK(normalize_group_path(c.group_path) == c.group_path);
    FUZZ_CHECK(c.protocol == ImportProtocol::Ssh || c.protocol == ImportProtocol::Telnet);
    for (const auto* text : {&c.name, &c.group_path, &c.address, &c.user}) FUZZ_CHECK(base::is_valid_utf8(*text));
    if (c.proxy_command) FUZZ_CHECK(base::is_valid_utf8(*c.proxy_command));
    if (c.protocol == ImportProtocol::Telnet) FUZZ_CHECK(!c.identity_file && !c.proxy_command);
  }
}

}  // namespace korvane::host

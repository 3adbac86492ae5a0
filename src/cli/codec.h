#pragma once

// The companion's wire format that the app and the korvane command share: the envelope
// around every request and the requests themselves. No Qt.

#include <cstdint>
#include <optional>

#include "base/secure.h"
#include "cli/open_link_json.h"

namespace korvane::cli {

inline constexpr std::uint32_t kProtocolVersion = 2;

// The request a second start sends: {"version":2,"request":{"type":"activate"[,"open":{...}]}}.
// The link may hold a password, so its text goes only into the wiped buffer given back.
base::SecretString encode_activate_request(const std::optional<OpenLink>& open);

}  // namespace korvane::cli

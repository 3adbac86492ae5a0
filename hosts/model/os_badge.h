#pragma once

// The badge colour of each detected system family in a host's mark, and the ink that
// reads on it. Colours are 0xRRGGBB.

#include <cstdint>
#include <optional>

#include "hosts/model/records.h"

namespace korvane::hosts {

// None for the families without a colour of their own (AlmaLinux, macOS).
std::optional<std::uint32_t> os_badge_colour(OsKind os);
// Black on a badge whose relative luminance is above one half, else white; none where the
// family has no badge colour.
std::optional<std::uint32_t> os_badge_text_colour(OsKind os);

}  // namespace korvane::hosts

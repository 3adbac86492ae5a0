#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vt/color.h"

namespace korvane::vt {

// X11 colour specifications as OSC 4/10/11/12 carry them: "rgb:r/g/b" with 1-4 hex digits per
// channel, or "#rgb", "#rrggbb", "#rrrgggbbb", "#rrrrggggbbbb".
std::optional<Rgb> parse_color_spec(std::string_view spec);

// "rgb:rrrr/gggg/bbbb", the form xterm answers with.
std::string format_color_spec(Rgb c);

}  // namespace korvane::vt

#pragma once

// The kit's colours as its theme files write them, and the colour types that the kit's
// widgets and the themes above it share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::shared {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

// Hue, saturation, lightness and alpha, each 0..1 (hue as a fraction of a turn).
struct Hsla {
  float h = 0, s = 0, l = 0, a = 1;
  bool operator==(const Hsla&) const = default;
};

// The kit's colour texts: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa".
std::optional<Rgba> parse_kit_color(std::string_view text);
// "#rrggbbaa", channels rounded half away from zero and clamped.
std::string format_kit_color(const Rgba& c);
Rgba hsla_to_rgba(const Hsla& c);
// 0x00RRGGBB, channels rounded and clamped; alpha dropped.
std::uint32_t hsla_to_rgb(const Hsla& color);
Hsla rgb_to_hsla(std::uint32_t rgb);
Hsla rgba_to_hsla(float r, float g, float b, float a);

}  // namespace korvane::shared

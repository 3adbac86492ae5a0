/*
 * Converts colors between "#" hex text, packed 0xRRGGBB integers, and float RGBA and HSLA.
 * Channels run from 0 to 1, and hue is a fraction of a full turn, not degrees. Going out to text
 * or a packed integer rounds to 8 bits and clamps, so out-of-range floats are cut there and not
 * earlier.
 */
#include "shared/kit_color.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/hex.h"

namespace korvane::shared {

using base::hex_digit;

std::optional<Rgba> parse_kit_color(std::string_view text) {
  if (text.empty() || text.front() != '#') return std::nullopt;
  text.remove_prefix(1);
  std::array<int, 8> d{};
  // Digits past the eighth are not read; the switch on the length turns such text down.
  for (std::size_t i = 0; i < text.size() && i < d.size(); ++i) {
    d[i] = hex_digit(text[i]);
    if (d[i] < 0) return std::nullopt;
  }
  auto pair = [&](int i) { return static_cast<float>(d[i] * 16 + d[i + 1]) / 255.0f; };
  // Times 17 doubles the digit: "a" is 10, giving 170, the same as "aa".
  auto single = [&](int i) { return static_cast<float>(d[i] * 17) / 255.0f; };
  switch (text.size()) {
    case 3: return Rgba{single(0), single(1), single(2), 1.0f};
    case 4: return Rgba{single(0), single(1), single(2), single(3)};
    case 6: return Rgba{pair(0), pair(2), pair(4), 1.0f};
    case 8: return Rgba{pair(0), pair(2), pair(4), pair(6)};
    default: return std::nullopt;
  }
}

std::string format_kit_color(const Rgba& c) {
  auto channel = [](float v) {
    float scaled = std::round(v * 255.0f);
    return static_cast<int>(std::clamp(scaled, 0.0f, 255.0f));
  };
  return fmt::format("#{:02x}{:02x}{:02x}{:02x}", channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

// Hue 0.5 with full saturation and lightness 0.5 gives chroma 1, x 1, m 0 and sector 3: green and
// blue full, which is cyan.
Rgba hsla_to_rgba(const Hsla& c) {
  float chroma = (1.0f - std::fabs(2.0f * c.l - 1.0f)) * c.s;
  float x = chroma * (1.0f - std::fabs(std::fmod(6.0f * c.h, 2.0f) - 1.0f));
  float m = c.l - chroma / 2.0f;
  int sector = static_cast<int>(std::floor(6.0f * c.h));
  float r = 0, g = 0, b = 0;
  // Hue 1 lands in sector 6, which wraps to 0, the same red as hue 0.
  switch (((sector % 6) + 6) % 6) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
  }
  return Rgba{r + m, g + m, b + m, c.a};
}

// Alpha is dropped. Clamping comes before the shift so that no channel spills into its neighbor's
// byte.
std::uint32_t hsla_to_rgb(const Hsla& color) {
  const Rgba rgba = hsla_to_rgba(color);
  std::uint32_t rgb = 0;
  for (float channel : {rgba.r, rgba.g, rgba.b})
    rgb = (rgb << 8) | static_cast<std::uint32_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
  return rgb;
}

Hsla rgb_to_hsla(std::uint32_t rgb) {
  float r = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
  float g = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
  float b = static_cast<float>(rgb & 0xFF) / 255.0f;
  return rgba_to_hsla(r, g, b, 1.0f);
}

Hsla rgba_to_hsla(float r, float g, float b, float a) {
  float max = std::max({r, g, b});
  float min = std::min({r, g, b});
  float d = max - min;
  float l = (max + min) * 0.5f;
  float s = 0.0f;
  // Black and white would divide by zero here, so their saturation stays 0.
  if (l != 0.0f && l != 1.0f) s = l < 0.5f ? d / (2.0f * l) : d / (2.0f - 2.0f * l);
  float h = 0.0f;
  if (d != 0.0f) {
    if (r == max) {
      float m = std::fmod((g - b) / d, 6.0f);
      // More blue than green makes this negative: red 1, green 0, blue 0.5 gives -0.5, then 5.5, a
      // hue of about 0.917.
      if (m < 0) m += 6.0f;
      h = m / 6.0f;
    } else if (g == max) {
      h = ((b - r) / d + 2.0f) / 6.0f;
    } else {
      h = ((r - g) / d + 4.0f) / 6.0f;
    }
  }
  return Hsla{h, s, l, a};
}

}  // namespace korvane::shared

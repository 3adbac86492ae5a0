/*
 * Looks up a badge colour by the numeric value of OsKind and derives black or white text from its
 * brightness. The table relies on the enum's order, so a change to one needs the same change in
 * the other.
 */
#include "hosts/model/os_badge.h"

#include <array>
#include <cmath>

namespace korvane::hosts {
namespace {

// In the order of OsKind; 0: no colour of its own.
constexpr std::array<std::uint32_t, 20> kBadges = {
    0xE95420, 0xA81D33, 0x51A2DA, 0xEE0000, 0x262577, 0x10B981, 0,        0x1793D1, 0x0D597F, 0x73BA25,
    0x54487A, 0x557C94, 0x35BFA4, 0xA22846, 0xFCC624, 0,        0x0078D4, 0xAB2B28, 0xF2CA30, 0xFF6600,
};

// Undoes the sRGB gamma curve for one channel of 0 to 255, because luminance weights apply to
// linear light.
float linear(std::uint32_t channel) {
  const float s = static_cast<float>(channel) / 255.0f;
  return s <= 0.03928f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

std::optional<std::uint32_t> os_badge_colour(OsKind os) {
  const auto index = static_cast<std::size_t>(os);
  // Zero marks a missing colour, so a pure black badge cannot be expressed in the table.
  if (index >= kBadges.size() || kBadges[index] == 0) return std::nullopt;
  return kBadges[index];
}

std::optional<std::uint32_t> os_badge_text_colour(OsKind os) {
  const auto badge = os_badge_colour(os);
  if (!badge) return std::nullopt;
  const float luminance = 0.2126f * linear((*badge >> 16) & 0xff) + 0.7152f * linear((*badge >> 8) & 0xff) +
                          0.0722f * linear(*badge & 0xff);
  return luminance > 0.5f ? 0x000000u : 0xFFFFFFu;
}

}  // namespace korvane::hosts

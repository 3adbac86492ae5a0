/*
 * Compares badge and text colours with fixed values for light badges, dark badges and the two
 * families that have none.
 */
#include "hosts/model/os_badge.h"

#include <gtest/gtest.h>

namespace korvane::hosts {
namespace {

TEST(OsBadge, TextIsBlackOnlyOnTheLightBadges) {
  const struct {
    OsKind os;
    std::optional<std::uint32_t> badge, text;
  } cases[] = {
      {OsKind::Fedora, 0x51A2DA, 0xFFFFFF},  // luminance about 0.33
      {OsKind::Openbsd, 0xF2CA30, 0x000000},       {OsKind::Linux, 0xFCC624, 0x000000},
      {OsKind::Ubuntu, 0xE95420, 0xFFFFFF},        {OsKind::Windows, 0x0078D4, 0xFFFFFF},
      {OsKind::Netbsd, 0xFF6600, 0xFFFFFF},        {OsKind::Almalinux, std::nullopt, std::nullopt},
      {OsKind::Macos, std::nullopt, std::nullopt},
  };
  // The enum is cast to int because a scoped enum has no stream output; the number in a failure
  // message is its position in OsKind.
  for (const auto& c : cases) {
    EXPECT_EQ(os_badge_colour(c.os), c.badge) << static_cast<int>(c.os);
    EXPECT_EQ(os_badge_text_colour(c.os), c.text) << static_cast<int>(c.os);
  }
}

}  // namespace
}  // namespace korvane::hosts

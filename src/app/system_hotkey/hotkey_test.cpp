/*
 * Checks the hotkey text reader against a table of accepted and refused spellings, and that the
 * facility reports an error instead of starting without a usable display.
 */
#include "app/system_hotkey/hotkey.h"

#include <gtest/gtest.h>

#include "app/system_hotkey/hotkey_facility.h"
#include "testsupport/scoped_env.h"

namespace korvane::app::hotkey {
namespace {

TEST(HotkeyText, ReadsModifierWordsAndKeyNames) {
  struct Case {
    const char* text;
    bool reads;
    std::uint16_t modifiers;
    std::uint32_t keysym;
  };
  const Case cases[] = {
      {"ctrl+shift+n", true, kControl | kShift, 'n'},
      {"alt+1", true, kAlt, '1'},
      {"super+f5", true, kSuper, 0xffc2},
      {"ctrl+alt+k", true, kControl | kAlt, 'k'},
      {"ctrl++", true, kControl, '+'},
      {"ctrl+pageup", true, kControl, 0xff55},
      {"f12", true, 0, 0xffc9},
      {"ctrl+", false, 0, 0},
      {"", false, 0, 0},
      {"meta+k", false, 0, 0},
      {"ctrl+foo", false, 0, 0},
      {"ctrl+f36", false, 0, 0},
      {"ctrl+f0", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto hotkey = parse_hotkey(c.text);
    // Asserted, so that the optional is not read below when parsing unexpectedly failed.
    ASSERT_EQ(hotkey.has_value(), c.reads);
    if (!c.reads) continue;
    EXPECT_EQ(hotkey->modifiers, c.modifiers);
    EXPECT_EQ(hotkey->keysym, c.keysym);
  }
  // Modifier order must not matter, while a different modifier set must give a different id.
  EXPECT_EQ(parse_hotkey("ctrl+alt+k"), parse_hotkey("alt+ctrl+k"));
  EXPECT_NE(parse_hotkey("ctrl+alt+k")->id, parse_hotkey("ctrl+k")->id);
}

TEST(HotkeyFacility, IsNotAvailableWithoutADisplay) {
  testsupport::ScopedEnv no_display("DISPLAY", std::nullopt);
  EXPECT_FALSE(HotkeyFacility::start().has_value());
  // This time the variable is set, so start() gets as far as the failing connection attempt.
  testsupport::ScopedEnv bad_display("DISPLAY", ":999999");
  EXPECT_FALSE(HotkeyFacility::start().has_value());
}

}  // namespace
}  // namespace korvane::app::hotkey

#include "terminal/keyboard.h"

#include <gtest/gtest.h>

#include "terminal/links.h"
#include "terminal/mouse.h"
#include "terminal/remote_directory.h"
#include "vt/modes.h"

namespace korvane::terminal {
namespace {

Keystroke key(std::string name, Modifiers m = {}, std::optional<std::string> typed = std::nullopt) {
  return {std::move(name), std::move(typed), m};
}

TEST(Keyboard, KeysBecomeTheirXtermAndKittyForms) {
  const Modifiers none{}, ctrl{.control = true}, alt{.alt = true}, shift{.shift = true};
  const Modifiers ctrl_alt{.control = true, .alt = true};
  const std::uint32_t kitty = vt::mode::kDisambiguateEscCodes;
  struct Case {
    Keystroke key;
    std::uint32_t modes;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {key("a", none, "a"), 0, std::nullopt},
      {key("a", ctrl, "a"), 0, "\x01"},
      {key("@", ctrl, "@"), 0, std::string(1, '\0')},
      {key("?", ctrl, "?"), 0, "\x7f"},
      {key("[", ctrl, "["), 0, "\x1b"},
      {key("2", ctrl, "2"), 0, std::nullopt},
      {key("x", alt, "x"), 0, "\x1bx"},
      {key("enter", alt), 0, "\x1b\r"},
      {key("a", ctrl_alt, "a"), 0, "\x1b\x01"},
      {key("up"), 0, "\x1b[A"},
      {key("up"), vt::mode::kAppCursor, "\x1bOA"},
      {key("up", shift), 0, "\x1b[1;2A"},
      {key("up", ctrl_alt), 0, "\x1b[1;7A"},
      {key("f1"), 0, "\x1bOP"},
      {key("f5", ctrl), 0, "\x1b[15;5~"},
      {key("f10"), 0, "\x1b[21~"},
      {key("tab", shift), 0, "\x1b[Z"},
      {key("backspace"), 0, "\x7f"},
      {key("escape"), kitty, "\x1b[27u"},
      {key("a", ctrl, "a"), kitty, "\x1b[97;5u"},
      {key("a", shift, "A"), kitty, std::nullopt},
      {key("enter", shift), kitty, "\x1b[13;2u"},
      {key("f3", ctrl), kitty, "\x1b[13;5~"},
      {key("\u00e9", none, "\u00e9"), 0, std::nullopt},
      {key("\u00e9", alt, "\u00e9"), 0, "\x1b\u00e9"},
      {key("\u00e9", none, "\u00e9"), kitty, std::nullopt},
      {key("\u00e9", alt, "\u00e9"), kitty, "\x1b[233;3u"},
      {key("\u00df", ctrl, "\u00df"), kitty, "\x1b[223;5u"},
      {key("\u00df", ctrl, "\u00df"), 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_keystroke(c.key, c.modes, false), c.bytes) << c.key.key;
  EXPECT_EQ(encode_keystroke(key("backspace"), 0, true), "\x08");
  EXPECT_EQ(encode_keystroke(key("backspace", ctrl), 0, true), "\x7f");
}

TEST(Mouse, ReportsInEachEncoding) {
  const std::uint32_t sgr = vt::mode::kMouseReportClick | vt::mode::kSgrMouse;
  MouseMemory memory;
  EXPECT_EQ(encode_mouse_report({MouseButton::Left, MouseKind::Press, 0, 0}, sgr, memory).bytes, "\x1b[<0;1;1M");
  EXPECT_EQ(encode_mouse_report({MouseButton::Left, MouseKind::Release, 0, 0}, sgr, memory).bytes, "\x1b[<0;1;1m");
  memory = {};
  MouseReport ctrl{MouseButton::Left, MouseKind::Press, 0, 0, false, false, true};
  EXPECT_EQ(encode_mouse_report(ctrl, sgr, memory).bytes, "\x1b[<16;1;1M");
  // Normal encoding: coordinates above 255 drop the report, which is still taken.
  memory = {};
  auto far = encode_mouse_report({MouseButton::Left, MouseKind::Press, 300, 0}, vt::mode::kMouseReportClick, memory);
  EXPECT_TRUE(far.taken);
  EXPECT_TRUE(far.bytes.empty());
  memory = {};
  EXPECT_EQ(
      encode_mouse_report({MouseButton::Middle, MouseKind::Press, 1, 2}, vt::mode::kMouseReportClick, memory).bytes,
      "\x1b[M!\"#");
  // Shift keeps the mouse for selection; no mode, no report.
  memory = {};
  EXPECT_FALSE(encode_mouse_report({MouseButton::Left, MouseKind::Press, 0, 0, true}, sgr, memory).taken);
  EXPECT_FALSE(encode_mouse_report({MouseButton::Left, MouseKind::Press, 0, 0}, 0, memory).taken);
  // Motion in the cell reported last sends nothing.
  const std::uint32_t motion = vt::mode::kMouseMotion | vt::mode::kSgrMouse;
  memory = {};
  EXPECT_EQ(encode_mouse_report({MouseButton::None, MouseKind::Motion, 4, 4}, motion, memory).bytes, "\x1b[<35;5;5M");
  auto again = encode_mouse_report({MouseButton::None, MouseKind::Motion, 4, 4}, motion, memory);
  EXPECT_TRUE(again.taken);
  EXPECT_TRUE(again.bytes.empty());
}

TEST(Links, OnlyWebLinksOpenWithoutAsking) {
  EXPECT_TRUE(link_opens_without_asking("https://example.test/"));
  EXPECT_TRUE(link_opens_without_asking("HTTP://example.test"));
  EXPECT_FALSE(link_opens_without_asking("file:///etc/passwd"));
  EXPECT_FALSE(link_opens_without_asking("vscode://open?x"));
  EXPECT_FALSE(link_opens_without_asking("https://"));
}

TEST(RemoteDirectory, QuotesAbsolutePathsOnly) {
  EXPECT_EQ(quote_remote_path("/srv/it's here"), "cd -- '/srv/it'\\''s here'");
  EXPECT_EQ(quote_remote_path("srv"), std::nullopt);
  EXPECT_EQ(quote_remote_path("/a\nb"), std::nullopt);
  EXPECT_EQ(quote_remote_path("/a\xc2\x85"), std::nullopt);
}

}  // namespace
}  // namespace korvane::terminal

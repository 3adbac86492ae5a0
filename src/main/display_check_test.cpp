/*
 * Runs the display check against made-up environments, passed in as a lookup function, so the
 * results do not depend on the machine running the tests.
 */
#include "main/display_check.h"

#include <gtest/gtest.h>

#include <map>

namespace korvane::app_main {
namespace {

TEST(DisplayCheck, NamesWhatIsMissingOnlyWhenNothingCanBeShown) {
  // Covers unset and empty variables, one display being enough when no platform is named, a
  // platform that needs none, and a platform whose own display is missing while the other is set.
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> says;  // the part in parentheses
  } cases[] = {
      {{}, "DISPLAY and WAYLAND_DISPLAY are not set"},
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "DISPLAY and WAYLAND_DISPLAY are not set"},
      {{{"DISPLAY", ":0"}}, std::nullopt},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, std::nullopt},
      {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, "DISPLAY is not set"},
      {{{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, "WAYLAND_DISPLAY is not set"},
      {{{"QT_QPA_PLATFORM", "xcb:display=:1"}, {"DISPLAY", ":1"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto message = missing_display_message([&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    // Both sides must agree on whether there is a message before either is dereferenced below.
    ASSERT_EQ(message.has_value(), c.says.has_value()) << testing::PrintToString(c.env);
    if (!message) continue;
    EXPECT_EQ(*message, "korvane: no display to open a window on (" + *c.says +
                            "); start it under a virtual one with: xvfb-run -a korvane");
  }
}

}  // namespace
}  // namespace korvane::app_main

/*
 * Checks the window's placement and its file form without a running application. The table feeds
 * hand-made displays to the compute_window_options overload that takes them as arguments, so no
 * real screen is involved. The file tests go through a temporary folder: one loads texts that must
 * be read or refused, the other writes states and reads them back.
 */
#include "workspace/chrome/window_state.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "testsupport/temp_dir.h"

namespace korvane::workspace {
namespace {

// Stands both in kSaved and, by default, in saved_at, and this pair is what makes a saved display
// match.
const std::string kUuid = "0a1b2c3d-0000-4000-8000-00000000abcd";

// One row: the saved state, flags and displays going in, then the bounds, maximised state and
// matched display expected back.
struct OptionsCase {
  const char* name;
  std::optional<WindowState> saved;
  WindowFlags flags;
  std::vector<DisplayInfo> displays;
  QRectF bounds;
  bool maximized;
  std::optional<std::string> display;
};

class WindowOptionsTable : public testing::TestWithParam<OptionsCase> {};

TEST_P(WindowOptionsTable, PlaceTheWindow) {
  const auto& c = GetParam();
  // The primary display is named "primary" in every row, so a row chooses its fallback by which
  // display carries that platform id.
  const WindowOptions options = compute_window_options(c.saved, c.flags, false, c.displays, "primary");
  EXPECT_EQ(options.bounds, c.bounds);
  EXPECT_EQ(options.maximized, c.maximized);
  EXPECT_EQ(options.display, c.display);
  // No row sets these two; they must keep their defaults whatever the input.
  EXPECT_EQ(options.minimum_size, QSize(960, 600));
  EXPECT_EQ(options.app_id, "korvane");
}

// The first three work areas start at 0, 0, while kRight starts at x 1920, which shows whether
// centring adds the area's left edge. kLaptop is lower than the default height of 800.
const DisplayInfo kLaptop{std::nullopt, "primary", QRectF(0, 0, 1366, 728)};
const DisplayInfo kWide{std::nullopt, "primary", QRectF(0, 0, 1920, 1040)};
const DisplayInfo kSaved{kUuid, "HDMI-1", QRectF(0, 0, 1920, 1040)};
const DisplayInfo kRight{std::nullopt, "primary", QRectF(1920, 0, 2560, 1400)};

// Leaving out the last argument names kSaved's display; std::nullopt there gives a state saved
// without a display.
WindowState saved_at(float x, float y, float w, float h, bool maximized, std::optional<std::string> display = kUuid) {
  return WindowState{std::move(display), x, y, w, h, maximized};
}

// Sample sums: on kRight a 900 x 700 window is centred at 1920 + 1280 - 450 = 2750, written as
// 1920 + 830, and at 700 - 350 = 350. On the display that starts at x 100, the default width lands
// at 100 + 960 - 640 = 420. The two origin rows list kRight first, so the match must come from the
// identity text and not from the order or the primary id. In "position_without_size" the saved
// maximised state is dropped along with the saved size. With no displays nothing limits the size,
// and the origin is 0, 0.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowOptionsTable,
    testing::Values(
        OptionsCase{"small_work_area", std::nullopt, {}, {kLaptop}, QRectF(43, 0, 1280, 728), true, std::nullopt},
        OptionsCase{"first_start", std::nullopt, {}, {kWide}, QRectF(320, 120, 1280, 800), false, std::nullopt},
        OptionsCase{"size_only_clamped",
                    saved_at(5, 5, 2000, 1200, true),
                    {true, false},
                    {kWide},
                    QRectF(0, 0, 1920, 1040),
                    true,
                    std::nullopt},
        OptionsCase{"origin_raised",
                    saved_at(-500, 100, 1280, 800, false),
                    {true, true},
                    {kRight, kSaved},
                    QRectF(0, 100, 1280, 800),
                    false,
                    "HDMI-1"},
        OptionsCase{"origin_lowered",
                    saved_at(1000, 100, 1280, 800, false),
                    {true, true},
                    {kRight, kSaved},
                    QRectF(640, 100, 1280, 800),
                    false,
                    "HDMI-1"},
        OptionsCase{"position_without_size",
                    saved_at(10, 20, 900, 700, true),
                    {false, true},
                    {kSaved},
                    QRectF(10, 20, 1280, 800),
                    false,
                    "HDMI-1"},
        OptionsCase{"both_off",
                    saved_at(10, 20, 900, 700, true),
                    {false, false},
                    {kWide},
                    QRectF(320, 120, 1280, 800),
                    false,
                    std::nullopt},
        OptionsCase{"null_display_centred_on_primary",
                    saved_at(10, 20, 900, 700, false, std::nullopt),
                    {true, true},
                    {kSaved, kRight},
                    QRectF(1920 + 830, 350, 900, 700),
                    false,
                    std::nullopt},
        OptionsCase{"display_gone",
                    saved_at(10, 20, 900, 700, false),
                    {true, true},
                    {kRight},
                    QRectF(1920 + 830, 350, 900, 700),
                    false,
                    std::nullopt},
        OptionsCase{"no_primary_takes_first",
                    std::nullopt,
                    {},
                    {DisplayInfo{std::nullopt, "other", QRectF(100, 0, 1920, 1040)}},
                    QRectF(420, 120, 1280, 800),
                    false,
                    std::nullopt},
        OptionsCase{"no_displays",
                    saved_at(10, 20, 3000, 2000, false),
                    {true, true},
                    {},
                    QRectF(0, 0, 3000, 2000),
                    false,
                    std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(WindowStateFile, ReadsOnlyWellFormedFiles) {
  testsupport::TempDir t;
  struct Case {
    const char* text;
    std::optional<WindowState> want;
  };
  // The first four texts are read: the full form, reordered keys with an extra one and no display,
  // the array form, and a named display. The others must give none: no maximised state, no bounds,
  // no y, a duplicate key, trailing text, a quoted number and an empty file.
  const Case cases[] = {
      {R"({"display":null,"bounds":{"origin":{"x":100.0,"y":50.0},"size":{"width":1280.0,"height":800.0}},"maximized":false})",
       WindowState{std::nullopt, 100, 50, 1280, 800, false}},
      {R"({"bounds":{"size":{"height":8,"width":9},"origin":{"y":2,"x":1}},"maximized":true,"extra":1})",
       WindowState{std::nullopt, 1, 2, 9, 8, true}},
      {R"([null,{"origin":{"x":10,"y":20},"size":{"width":900,"height":700}},true])",
       WindowState{std::nullopt, 10, 20, 900, 700, true}},
      {R"({"display":"abc","bounds":{"origin":{"x":1,"y":2},"size":{"width":3,"height":4}},"maximized":false})",
       WindowState{"abc", 1, 2, 3, 4, false}},
      {R"({"bounds":{"origin":{"x":1,"y":2},"size":{"width":3,"height":4}}})", std::nullopt},
      {R"({"maximized":false})", std::nullopt},
      {R"({"bounds":{"origin":{"x":1},"size":{"width":3,"height":4}},"maximized":false})", std::nullopt},
      {R"({"bounds":{"origin":{"x":1,"y":2},"size":{"width":3,"height":4}},"maximized":false,"maximized":true})",
       std::nullopt},
      {R"({"bounds":{"origin":{"x":1,"y":2},"size":{"width":3,"height":4}},"maximized":false} x)", std::nullopt},
      {R"({"bounds":{"origin":{"x":"1","y":2},"size":{"width":3,"height":4}},"maximized":false})", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same file, so the text is streamed into the failure message to tell
    // which one failed.
    const auto path = t.write("window.json", c.text);
    EXPECT_EQ(load_window_state(path), c.want) << c.text;
  }
  EXPECT_EQ(load_window_state(t.path() / "missing.json"), std::nullopt);
}

TEST(WindowStateFile, WritesTheDocumentedFormAtomically) {
  testsupport::TempDir t;
  const WindowState state{std::nullopt, 100, 50, 1280, 800, false};
  // The "sub" folder does not exist yet, so the write has to create it.
  const auto path = t.path() / "sub" / "window.json";
  ASSERT_TRUE(write_window_state(state, path));
  // Compares the exact text: key order, two-space indent, whole numbers with ".0" and no newline
  // at the end.
  EXPECT_EQ(base::read_file(path).value(),
            "{\n  \"display\": null,\n  \"bounds\": {\n    \"origin\": {\n      \"x\": 100.0,\n      \"y\": 50.0\n"
            "    },\n    \"size\": {\n      \"width\": 1280.0,\n      \"height\": 800.0\n    }\n  },\n"
            "  \"maximized\": false\n}");
  // The temporary file must be gone after a successful write.
  EXPECT_FALSE(std::filesystem::exists(t.path() / "sub" / "window.json.tmp"));
  // Replaces the file just written. A float holds -10.5 exactly, so the state read back can be
  // compared for equality.
  const WindowState with_display{kUuid, -10.5f, 0, 900, 700, true};
  ASSERT_TRUE(write_window_state(with_display, path));
  EXPECT_EQ(load_window_state(path), with_display);

  // A folder where the file should go: the old file stays and the error comes back.
  std::filesystem::create_directories(t.path() / "blocked" / "window.json");
  EXPECT_FALSE(write_window_state(state, t.path() / "blocked" / "window.json"));
}

}  // namespace
}  // namespace korvane::workspace

/*
 * Checks with a real settings file in a temporary folder that slider moves are merged into one
 * store change and that ending a drag stores at once.
 */
#include "settings_panel/debounce.h"

#include <gtest/gtest.h>

#include <QTest>

#include "testsupport/temp_dir.h"

namespace korvane::settings_panel {
namespace {

struct Store {
  testsupport::TempDir dir;
  std::shared_ptr<settings::SettingsStore> store = settings::load_settings(dir.path() / "settings.json").store;
  int changes = 0;
  Store() {
    store->observe([this] { ++changes; });
  }
};

TEST(Debounce, OpacityStoredAfterTheSliderRestsOrTheDragEnds) {
  Store s;
  BackgroundOpacityDebounce light(s.store, false, 40);
  light.slider_changed(50);
  light.slider_changed(55);
  QTest::qWait(120);  // past the rest of 40 ms: the time is the point, both moves make one store
  EXPECT_EQ(s.changes, 1);
  EXPECT_FLOAT_EQ(s.store->record().terminal_background.light.opacity, 0.55f);
  light.slider_changed(70);
  // No wait here: the flush stores 70 inside this call, so the count is already two.
  light.drag_ended();
  EXPECT_EQ(s.changes, 2);
  EXPECT_FLOAT_EQ(s.store->record().terminal_background.light.opacity, 0.7f);
  // The debounce was built with dark = false, so this value must not move.
  EXPECT_FLOAT_EQ(s.store->record().terminal_background.dark.opacity, 0.3f);
}

}  // namespace
}  // namespace korvane::settings_panel

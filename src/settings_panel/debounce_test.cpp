#include "settings_panel/debounce.h"

#include <gtest/gtest.h>

#include <QTest>

#include "testsupport/temp_dir.h"

namespace korvane::settings {
namespace {

struct Store {
  testsupport::TempDir dir;
  std::shared_ptr<SettingsStore> store = load_settings(dir.path() / "settings.json").store;
  int changes = 0;
  Store() {
    store->observe([this] { ++changes; });
  }
};

TEST(Debounce, SidebarWidthsWaitForTheLastChange) {
  Store s;
  SidebarWidthsRecorder recorder(s.store, 40);
  recorder.layout_changed(300.4f, 320.0f, false);
  recorder.layout_changed(310.0f, 320.0f, false);  // restarts the wait
  EXPECT_EQ(s.changes, 0);
  QTest::qWait(120);
  EXPECT_EQ(s.changes, 1);
  EXPECT_EQ(s.store->record().sidebar_widths, (SidebarWidths{310.0f, std::nullopt, std::nullopt}));

  recorder.layout_changed(400.0f, std::nullopt, false);
  recorder.layout_changed(310.0f, std::nullopt, false);  // back to what is stored: cancelled
  QTest::qWait(120);
  EXPECT_EQ(s.changes, 1);

  recorder.layout_changed(310.0f, 500.0f, true);
  recorder.flush();  // the right dock switched: stored at once
  EXPECT_EQ(s.changes, 2);
  EXPECT_EQ(s.store->record().sidebar_widths.assistant, 500.0f);
}

TEST(Debounce, OpacityStoredAfterTheSliderRestsOrTheDragEnds) {
  Store s;
  BackgroundOpacityDebounce light(s.store, false, 40);
  light.slider_changed(50);
  light.slider_changed(55);
  QTest::qWait(120);
  EXPECT_EQ(s.changes, 1);
  EXPECT_FLOAT_EQ(s.store->record().terminal_background.light.opacity, 0.55f);
  light.slider_changed(70);
  light.drag_ended();
  EXPECT_EQ(s.changes, 2);
  EXPECT_FLOAT_EQ(s.store->record().terminal_background.light.opacity, 0.7f);
  EXPECT_FLOAT_EQ(s.store->record().terminal_background.dark.opacity, 0.3f);
}

}  // namespace
}  // namespace korvane::settings

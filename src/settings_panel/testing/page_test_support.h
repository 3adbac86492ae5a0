#pragma once

// A settings tab over a real store in a temporary folder, and the rows of its pages.

#include <QTest>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "settings/qt/settings_runtime.h"
#include "settings/store.h"
#include "settings_panel/settings_panel.h"
#include "settings_panel/settings_view.h"
#include "testsupport/temp_dir.h"
#include "settings/testing/wait_for_saves.h"
#include "settings_panel/testing/settings_pages.h"
#include "settings_panel/testing/settings_panel_watch.h"

namespace korvane::settings_panel {

struct PageFixture {
  // The settings applied to the running program as it applies them (language, theme), ahead
  // of the panel's own watch, in the light theme and an English desktop.
  struct Applied {};

  testsupport::TempDir dir;
  std::shared_ptr<settings::SettingsStore> store = settings::load_settings(dir.path() / "settings.json").store;
  std::unique_ptr<settings::SettingsRuntime> runtime;
  QWidget window;
  SettingsPanel* panel = new SettingsPanel(store, nullptr, nullptr, &window);
  PageFixture() { show(); }
  explicit PageFixture(Applied) : runtime(std::make_unique<settings::SettingsRuntime>(store, english_light())) {
    show();
  }
  void show() {
    window.resize(1200, 900);
    panel->resize(1200, 900);
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
  }
  ~PageFixture() {
    delete panel;
    settings::testing::wait_for_saves(*store);
  }
  static settings::ApplyHooks english_light() {
    settings::ApplyHooks hooks;
    hooks.system_dark = [] { return false; };
    hooks.system_locale = [] { return std::optional<std::string>("en"); };
    return hooks;
  }
  std::shared_ptr<const settings::AppSettings> now() const { return settings::settings_snapshot(*store); }
  void change(const std::function<void(settings::AppSettings&)>& fn) { settings::update_settings(*store, fn); }
  // The page of a category, shown.
  QWidget* page(std::size_t category) {
    panel->show_category(category);
    return testing::page_widget(testing::view(*panel), int(category));
  }
  // The row with this key on the page now shown.
  QWidget* row(std::size_t category, const char* key) {
    for (auto* row : page(category)->findChildren<QWidget*>("setting-row"))
      if (row->property("settingKey").toString() == QLatin1String(key) && row->isVisibleTo(panel)) return row;
    return nullptr;
  }
};

}  // namespace korvane::settings_panel

#pragma once

// A settings view's pages as a test finds them: a category's page where the view shows it
// (none until first shown), the category chosen in its list, and how many times a page was
// made (first showing and structure changes).

#include <QListWidget>
#include <QString>
#include <QWidget>
#include <cstddef>

#include "settings_panel/settings_view.h"
#include "settings_panel/testing/settings_view_watch.h"

namespace korvane::settings_panel {

struct SettingsPagesWatch {
  static int builds(const SettingsView& view, int index) {
    if (index < 0 || index >= int(view.builds_.size())) return 0;
    return view.builds_[std::size_t(index)];
  }
};

namespace testing {

inline QWidget* page_widget(const SettingsView& view, int index) {
  if (index < 0 || index >= int(testing::pages(view).size())) return nullptr;
  const auto& id = testing::pages(view)[std::size_t(index)].id;
  return view.findChild<QWidget*>(QStringLiteral("settings-page-") + QString::fromStdString(id));
}

inline int page_builds(const SettingsView& view, int index) {
  return SettingsPagesWatch::builds(view, index);
}

inline int shown_category(const SettingsView& view) {
  const auto* list = view.findChild<QListWidget*>(QStringLiteral("settings-categories"));
  return list != nullptr ? list->currentRow() : -1;
}

}  // namespace testing
}  // namespace korvane::settings_panel

/*
 * Builds the three groups of the highlighting page: the on/off switch, the preview and the rules
 * table. The preview is made by a factory, while the table is one widget that the panel keeps and
 * the page borrows. The rule count in the last title is read while the page is built, so a new
 * count shows there after another build.
 */
#include <QPointer>

#include "i18n/i18n.h"
#include "settings_panel/highlight_preview.h"
#include "settings_panel/highlight_rules_view.h"
#include "settings_panel/pages.h"
#include "settings_panel/settings_panel.h"

namespace korvane::settings_panel {
namespace {

QStringList keywords_of(std::string_view key) {
  QStringList out;
  for (const auto& word : setting_keywords(i18n::localize(key).toStdString()))
    out.push_back(QString::fromStdString(word));
  return out;
}

}  // namespace

// Made on the first call and then kept, so the table's rows and editor survive a rebuild of the
// page. It starts hidden because it has no place in a layout yet; hiding goes through the view's
// own setVisible(false), which makes no rows.
HighlightRulesView* SettingsPanel::highlight_rules() {
  if (!highlight_rules_) {
    highlight_rules_ = new HighlightRulesView(settings_store_, context_, this);
    highlight_rules_->hide();
  }
  return highlight_rules_;
}

Groups build_highlight_page(SettingsPanel& panel, const settings::AppContext* context) {
  const auto& store = panel.settings_store();
  const std::size_t count = settings::settings_snapshot(*store)->terminal_highlight.rules.size();
  Groups groups;

  SettingGroup options{i18n::localize("settings.highlight.options"), {}, {}};
  options.rows.push_back({"settings.highlight.enabled",
                          i18n::localize("settings.highlight.enabled"),
                          i18n::localize("settings.highlight.enabled_description"),
                          {},
                          switch_field(
                              store, [](const settings::AppSettings& s) { return s.terminal_highlight.enabled; },
                              [](settings::AppSettings& s, bool on) { s.terminal_highlight.enabled = on; }),
                          {},
                          {}});
  groups.push_back(std::move(options));

  SettingGroup preview{
      i18n::localize("settings.preview"), i18n::localize("settings.highlight.preview_description"), {}};
  SettingElement preview_element;
  preview_element.make = [context] { return new HighlightPreview(context); };
  preview_element.refresh = [](QWidget* shown) { shown->update(); };
  preview.rows.push_back({"highlight-preview",
                          {},
                          {},
                          keywords_of("settings.highlight.preview_keywords"),
                          std::move(preview_element),
                          {},
                          {}});
  groups.push_back(std::move(preview));

  SettingGroup rules{i18n::localize("settings.highlight.rules", {{"count", std::to_string(count)}}),
                     i18n::localize("settings.highlight.rules_description"),
                     {}};
  SettingElement rules_element;
  // The lambda may outlive the panel. The QPointer turns null when the panel is destroyed, and the
  // page then gets no widget instead of a dangling one.
  rules_element.lend = [kept = QPointer<SettingsPanel>(&panel)]() -> QWidget* {
    return kept ? kept->highlight_rules() : nullptr;
  };
  rules.rows.push_back(
      {"highlight-rules", {}, {}, keywords_of("settings.highlight.rules_keywords"), std::move(rules_element), {}, {}});
  groups.push_back(std::move(rules));
  return groups;
}

}  // namespace korvane::settings_panel

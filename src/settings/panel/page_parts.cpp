/*
 * Gives the settings pages their common ground: reading and changing settings through a store that
 * may already be gone, and building searchable rows from translation keys. Reads fall back to
 * defaults and changes are dropped once the store has been destroyed, so page callbacks need no
 * check of their own.
 */
#include "settings/panel/page_parts.h"

#include "i18n/i18n.h"
#include "settings/app_values.h"
#include "settings/rows.h"

namespace korvane::settings_panel {

std::shared_ptr<const settings::AppSettings> snapshot_of(const settings::StoreRef& store) {
  if (auto alive = store.lock()) return settings::settings_snapshot(*alive);
  return std::make_shared<const settings::AppSettings>(settings::default_settings());
}

// The locked pointer keeps the store alive for the whole update.
void change(const settings::StoreRef& store, const std::function<void(settings::AppSettings&)>& fn) {
  if (auto alive = store.lock()) settings::update_settings(*alive, fn);
}

// Translates first and splits afterwards, so the search words follow the interface language.
QStringList keywords_of(std::string_view key) {
  QStringList out;
  if (key.empty()) return out;
  for (const std::string& word : settings::setting_keywords(i18n::localize(key).toStdString()))
    out.push_back(QString::fromStdString(word));
  return out;
}

shared::SettingRow titled_row(std::string_view title_key, std::string_view description_key,
                              std::string_view keywords_key, shared::SettingControl control) {
  shared::SettingRow row;
  // The key stays untranslated, so a row keeps its identity in every language, unlike its title.
  row.key = std::string(title_key);
  row.title = i18n::localize(title_key);
  if (!description_key.empty()) row.description = i18n::localize(description_key);
  row.keywords = keywords_of(keywords_key);
  row.control = std::move(control);
  return row;
}

shared::SettingElement made_element(std::function<QWidget*()> make, std::function<void(QWidget*)> refresh) {
  shared::SettingElement element;
  element.make = std::move(make);
  element.refresh = std::move(refresh);
  return element;
}

settings::AppContext& context_or_default(const settings::AppContext* context) {
  // One fallback is shared by all callers without a context and lives until the program ends. The
  // result is non-const: a write through it would reach the caller's context or this shared
  // object.
  static settings::AppContext nothing_applied;
  // The views observe the context's values; observing changes none of them.
  return context ? const_cast<settings::AppContext&>(*context) : nothing_applied;
}

}  // namespace korvane::settings_panel

#include "app/startup/language.h"

#include <QLocale>
#include <QStringList>

#include "settings/store.h"

namespace korvane::startup {

std::optional<std::string> system_ui_language() {
  if (auto from_environment = settings::system_ui_locale()) return from_environment;
  for (const QString& name : QLocale::system().uiLanguages()) {
    // "C" is the absence of a choice, not a language.
    if (!name.isEmpty() && name != "C") return name.toStdString();
  }
  return std::nullopt;
}

std::string_view resolve_language(settings::UiLanguage setting, std::optional<std::string_view> system_language) {
  return settings::resolve_ui_language(setting, system_language);
}

}  // namespace korvane::startup

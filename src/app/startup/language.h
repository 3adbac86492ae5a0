#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace korvane::startup {

// The user's first preferred interface language (such as "ja_JP" or "en-GB"): the
// session's LANGUAGE, LC_ALL, LC_MESSAGES or LANG, else what Qt reports; none when
// nothing names one.
std::optional<std::string> system_ui_language();

// "zh-CN", "en" or "ja" for the language setting; "system" follows `system_language`.
std::string_view resolve_language(settings::UiLanguage setting, std::optional<std::string_view> system_language);

}  // namespace korvane::startup

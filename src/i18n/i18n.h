#pragma once

// The text-by-key operations that views use. The lookup itself (lookup.h) has no Qt;
// this layer adds the locale in effect and the conversion to QString.

#include "i18n/lookup.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::i18n {

// "zh-CN", "en" or "ja".
std::string_view current_locale();
// "en" and "ja" select those; every other name selects "zh-CN". Also sets Qt's default
// locale to the chosen name and, once the application exists, loads Qt's own translations
// for it, so that Qt's dialogs and number formats follow it.
void set_locale(std::string_view name);

// The text of `key` in `locale`, its parents, then "zh-CN"; nullopt when found nowhere.
std::optional<std::string_view> translate(std::string_view locale, std::string_view key);
// True when the current locale's own catalog holds `key`.
bool has_translation(std::string_view key);

// The text of `key` in the current locale, or the key itself; placeholders are filled
// only when arguments are given. Without arguments a found text is a shared QString
// built once, so the common path copies nothing.
QString localize(std::string_view key);
QString localize(std::string_view key, const Args& args);

// base + ".one" for a count of exactly 1 when the current locale holds it, else ".other".
std::string plural_key(std::string_view base, std::uint64_t count);

// "A, B and C" in the current locale's words.
QString join_list(const QStringList& items);

}  // namespace korvane::i18n

#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::i18n {

// A placeholder name and its value, e.g. {"count", "3"}.
using Arg = std::pair<std::string_view, std::string_view>;
using Args = std::vector<Arg>;

// "zh-CN", "en" or "ja".
std::string_view current_locale();
// "en" and "ja" select those; every other name selects "zh-CN".
void set_locale(std::string_view name);

// The text of `key` in `locale`, its parents, then "zh-CN"; nullopt when found nowhere.
std::optional<std::string_view> translate(std::string_view locale, std::string_view key);
// True when the current locale's own catalog holds `key`.
bool has_translation(std::string_view key);

// The text of `key` in the current locale, or the key itself; placeholders are filled
// only when arguments are given.
QString localize(std::string_view key);
QString localize(std::string_view key, const Args& args);

// base + ".one" for a count of exactly 1 when the current locale holds it, else ".other".
std::string plural_key(std::string_view base, std::uint64_t count);

std::string fill_placeholders(std::string_view text, const Args& args);

// Joins two texts, with a space where a CJK ideograph meets an ASCII letter or digit.
std::string join_texts(std::string_view first, std::string_view second);
// "A, B and C" in the current locale's words.
QString join_list(const QStringList& items);

}  // namespace korvane::i18n

#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace korvane::i18n {

// Positions in the locale name table; "zh-CN" first, as it is the default.
enum class Locale : std::uint8_t { ZhCn = 0, En = 1, Ja = 2 };
inline constexpr std::size_t kLocaleCount = 3;

struct CatalogEntry {
  std::string_view key;
  std::string_view text;
};

// The built-in catalog of `locale`, sorted by key in ascending byte order. The data is
// generated at build time from locales/<name>.json and lives in read-only memory.
std::span<const CatalogEntry> builtin_entries(Locale locale);

}  // namespace korvane::i18n

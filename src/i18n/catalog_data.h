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
// generated at build time from locales/<name>.json; the entries are made on first use
// and never destroyed (lookups may run while the program exits).
std::span<const CatalogEntry> builtin_entries(Locale locale);

// The generated layout: every distinct key and text once, back to back in one block of
// bytes, and per locale a table of positions into it. Positions need no fix-up when the
// program loads and the block is a single object to the sanitizers, where a table of some
// 18000 string_views costs a relocation per pointer and a guard zone per string in every
// program that links the catalogs.
struct CatalogSpan {
  std::uint32_t key_at, key_size, text_at, text_size;
};
std::string_view builtin_catalog_text();
std::span<const CatalogSpan> builtin_catalog_spans(Locale locale);

}  // namespace korvane::i18n

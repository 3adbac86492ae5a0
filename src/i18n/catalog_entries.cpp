#include "i18n/catalog_data.h"

#include <array>
#include <vector>

namespace korvane::i18n {

std::span<const CatalogEntry> builtin_entries(Locale locale) {
  // A function-local static is built once; leaked, as detached threads may look texts up
  // while the program exits.
  static const auto* const tables = [] {
    auto* all = new std::array<std::vector<CatalogEntry>, kLocaleCount>;
    const std::string_view text = builtin_catalog_text();
    for (std::size_t i = 0; i < kLocaleCount; ++i) {
      const auto spans = builtin_catalog_spans(static_cast<Locale>(i));
      auto& entries = (*all)[i];
      entries.reserve(spans.size());
      for (const auto& s : spans)
        entries.push_back({text.substr(s.key_at, s.key_size), text.substr(s.text_at, s.text_size)});
    }
    return all;
  }();
  return (*tables)[static_cast<std::size_t>(locale)];
}

}  // namespace korvane::i18n

/*
 * Scans JSON text for bracket depth before parsing it, so that text nested too deeply never
 * reaches the parser.
 */
#include "assistant/json_depth.h"

#include <cstring>

namespace korvane::assistant {

bool nests_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const char c = *at++;
    if (c == '"') {
      // To the closing quote, past escaped ones.
      for (;;) {
        const auto* quote = static_cast<const char*>(std::memchr(at, '"', std::size_t(end - at)));
        // An unclosed string hides whatever follows, so no more depth can come; the parser rejects
        // such text.
        if (!quote) return true;
        std::size_t slashes = 0;
        while (quote - std::ptrdiff_t(slashes) > at && quote[-1 - std::ptrdiff_t(slashes)] == '\\') ++slashes;
        at = quote + 1;
        // An even count of backslashes escapes only themselves, so the quote closes the string;
        // after an odd count it is part of it.
        if (slashes % 2 == 0) break;
      }
    } else if (c == '[' || c == '{') {
      // With limit 1, "[[" fails at its second bracket.
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

Json parse_json_within(std::string_view text, std::size_t limit) {
  if (!nests_within(text, limit)) return Json(Json::value_t::discarded);
  return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace korvane::assistant

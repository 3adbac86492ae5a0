/*
 * Both functions decode the incoming bytes into code points first and do all filtering and
 * counting on those, so a cut never lands inside a UTF-8 sequence.
 */
#include "terminal/program_text.h"

#include <vector>

#include "base/unicode.h"
#include "vt/utf8.h"

namespace korvane::terminal {
namespace {

bool is_control(char32_t c) {
  return c <= 0x1f || (c >= 0x7f && c <= 0x9f);
}

// Characters of the text; a byte that starts no valid character stands as U+FFFD.
std::vector<char32_t> characters(std::string_view text) {
  std::vector<char32_t> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = base::decode_utf8(text, pos);
    // One bad byte gives one U+FFFD, and decoding resumes at the very next byte.
    if (!c) {
      ++pos;
      c = U'\uFFFD';
    }
    out.push_back(*c);
  }
  return out;
}

}  // namespace

std::optional<std::string> title_from_program(std::string_view text) {
  std::string kept;
  std::size_t count = 0;
  bool blank = true;
  for (char32_t c : characters(text)) {
    if (is_control(c)) continue;
    // Tested after the control check, so dropped controls don't use up the 80.
    if (count == 80) break;
    vt::append_utf8(kept, c);
    ++count;
    if (!base::is_unicode_white_space(c)) blank = false;
  }
  if (blank) return std::nullopt;
  return kept;
}

std::string clean_single_line(std::string_view text, std::size_t limit) {
  std::vector<char32_t> joined;
  bool pending_space = false;
  for (char32_t c : characters(text)) {
    if (is_control(c) || base::is_unicode_white_space(c)) {
      // Leading breaks set nothing and a trailing one is never written, so neither end gets a
      // space.
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) joined.push_back(U' ');
    pending_space = false;
    joined.push_back(c);
  }
  // The ellipsis counts towards the limit. A limit of 0 means no cut, which also keeps `limit - 1`
  // from wrapping.
  if (limit > 0 && joined.size() > limit) {
    joined.resize(limit - 1);
    joined.push_back(U'\u2026');
  }
  std::string out;
  for (char32_t c : joined) vt::append_utf8(out, c);
  return out;
}

}  // namespace korvane::terminal

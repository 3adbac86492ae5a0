/*
 * Turns an absolute path into a cd command whose path the shell reads as one literal word.
 */
#include "terminal/remote_directory.h"

#include "base/unicode.h"

namespace korvane::terminal {

std::optional<std::string> quote_remote_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::string out = "cd -- '";
  std::size_t pos = 0;
  while (pos < path.size()) {
    // Marks where the character began, so its original bytes are copied.
    const std::size_t start = pos;
    char32_t c = base::next_char_lossy(path, pos);
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return std::nullopt;
    if (c == U'\'')
      out += "'\\''";
    else
      out.append(path.substr(start, pos - start));
  }
  return out + "'";
}

}  // namespace korvane::terminal

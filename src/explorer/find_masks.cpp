/*
 * Masks are lower-cased and turned into code points once, when the field is parsed. Matching then
 * compares code points exactly, so a name must be brought into the same form before it gets here.
 * Pieces that hold no mask are dropped, and only a text without a single mask gives nullopt.
 */
#include "explorer/find_masks.h"

#include "base/unicode.h"

namespace korvane::explorer {

std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out.push_back(base::next_char_lossy(text, i));
  return out;
}

namespace {

void add_piece(std::string_view piece, NameMasks& masks) {
  piece = base::trim_unicode_white(piece);
  if (piece.empty() || piece == "/") return;
  const bool folder = piece.back() == '/';
  if (folder) piece.remove_suffix(1);  // one slash only: "logs//" keeps the other
  Mask mask = code_points(base::unicode_lower(piece));
  // Without this, "*.*" would pass over names that have no dot.
  if (mask == U"*.*") mask = U"*";
  (folder ? masks.folders : masks.files).push_back(std::move(mask));
}

}  // namespace

std::optional<NameMasks> parse_name_masks(std::string_view text) {
  NameMasks masks;
  std::size_t start = 0;
  // At start == size the last piece is empty and is dropped; end + 1 then ends the loop.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(";,", start), text.size());
    add_piece(text.substr(start, end - start), masks);
    start = end + 1;
  }
  if (masks.files.empty() && masks.folders.empty()) return std::nullopt;
  return masks;
}

bool mask_matches(const Mask& mask, std::u32string_view name) {
  std::size_t i = 0, j = 0;
  std::optional<std::pair<std::size_t, std::size_t>> star;
  while (j < name.size()) {
    if (i < mask.size() && mask[i] == U'*') {
      star = {i, j};
      ++i;
    } else if (i < mask.size() && (mask[i] == U'?' || mask[i] == name[j])) {
      ++i;
      ++j;
    } else if (star) {
      // Let the last star take one more character and retry after it: "*ab" on "aab" fails at the
      // second "a", then matches from there.
      j = ++star->second;
      i = star->first + 1;
    } else {
      return false;
    }
  }
  while (i < mask.size() && mask[i] == U'*') ++i;
  return i == mask.size();
}

bool any_mask_matches(const std::vector<Mask>& masks, std::u32string_view name) {
  for (const Mask& mask : masks)
    if (mask_matches(mask, name)) return true;
  return false;
}

}  // namespace korvane::explorer

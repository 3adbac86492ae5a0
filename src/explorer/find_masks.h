#pragma once

// The masks of a file search: the text of the "File name" field split at ";" and ",",
// each piece trimmed and lower-cased; a piece ending in "/" looks for folders, any
// other for files. "*" stands for any run of characters, "?" for exactly one; both
// count code points, not bytes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::explorer {

using Mask = std::u32string;

struct NameMasks {
  std::vector<Mask> files;
  std::vector<Mask> folders;
  bool operator==(const NameMasks&) const = default;
};

// Nothing when the text holds no mask at all.
std::optional<NameMasks> parse_name_masks(std::string_view text);

// `name` is already lower-cased, as code points.
bool mask_matches(const Mask& mask, std::u32string_view name);
bool any_mask_matches(const std::vector<Mask>& masks, std::u32string_view name);

// Code points of UTF-8 text; an ill-formed sequence comes out as U+FFFD.
std::u32string code_points(std::string_view text);

}  // namespace korvane::explorer

#pragma once

// The colour pictures of files and folders that the file lists draw in their colour
// style, "icons/files/<name>.svg", in their own colours.

#include <optional>
#include <string_view>
#include <vector>

namespace korvane::app::assets {

std::optional<std::string_view> load_file_icon(std::string_view path);
std::vector<std::string_view> list_file_icons(std::string_view prefix);

}  // namespace korvane::app::assets

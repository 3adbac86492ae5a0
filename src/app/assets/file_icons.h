#pragma once

// The colour pictures of files and folders that the file lists draw in their colour
// style, "icons/files/<name>.svg", in their own colours.

#include <optional>
#include <span>
#include <string_view>

namespace korvane::app::assets {

std::optional<std::string_view> load_file_icon(std::string_view path);
// Every path of the set, in the set's order.
std::span<const std::string_view> file_icon_paths();

}  // namespace korvane::app::assets

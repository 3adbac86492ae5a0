#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace korvane::app::assets {

// The logos of the operating systems a host can be detected as ("icons/os/<name>.svg")
// and the Docker logo ("icons/brand/docker.svg"): filled marks with a title, asked
// before every icon set.
std::optional<std::string_view> load_logo(std::string_view path);
std::vector<std::string_view> list_logos(std::string_view prefix);

}  // namespace korvane::app::assets

#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace korvane::app::assets {

// The logos of the operating systems a host can be detected as ("icons/os/<name>.svg")
// and the Docker logo ("icons/brand/docker.svg"): filled marks with a title, asked
// before every icon set.
std::optional<std::string_view> load_logo(std::string_view path);
// Every path of the set, in the set's order.
std::span<const std::string_view> logo_paths();

}  // namespace korvane::app::assets

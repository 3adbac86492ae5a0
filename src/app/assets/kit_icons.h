#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace korvane::app::assets {

// The component kit's own icons (arrows, chevrons, search, close ...), asked after the
// application's set. `path` is "icons/<name>.svg" exactly.
std::optional<std::string_view> load_kit_icon(std::string_view path);
std::vector<std::string_view> list_kit_icons(std::string_view prefix);

}  // namespace korvane::app::assets

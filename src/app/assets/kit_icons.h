#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace korvane::app::assets {

// The component kit's own icons (arrows, chevrons, search, close ...), asked after the
// application's set. `path` is "icons/<name>.svg" exactly.
std::optional<std::string_view> load_kit_icon(std::string_view path);
// Every path of the set, in the set's order.
std::span<const std::string_view> kit_icon_paths();

}  // namespace korvane::app::assets

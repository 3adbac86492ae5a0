#pragma once

#include <optional>
#include <string_view>

namespace korvane::app::assets {

// Every image a view draws by path, from the sets stacked in order: the logos, the
// application's icons, the colour file pictures, then the component kit's icons. The first set that holds the
// path serves it; none for a path no set holds.
std::optional<std::string_view> load_asset(std::string_view path);
// Gives the component kit these sets to draw its icons from; every program calls it once
// before its first window.
void install_assets();

}  // namespace korvane::app::assets

#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace korvane::app::assets {

// The application's own icon set, served from the binary. `path` is "icons/<name>.svg"
// exactly (case, separators and suffix count). The bytes stay valid for the whole run.
std::optional<std::string_view> load_embedded_icon(std::string_view path);

// The set's paths that begin with `prefix`, in the set's order.
std::vector<std::string_view> list_embedded_icons(std::string_view prefix);

}  // namespace korvane::app::assets

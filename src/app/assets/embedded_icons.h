#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace korvane::app::assets {

// The application's own icon set, served from the binary. `path` is "icons/<name>.svg"
// exactly (case, separators and suffix count). The bytes stay valid for the whole run.
std::optional<std::string_view> load_embedded_icon(std::string_view path);

// The names of the set's icons, in the set's order: each is the file "icons/<name>.svg".
std::span<const std::string_view> embedded_icon_names();

}  // namespace korvane::app::assets

#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace korvane::app::assets {

// An asset document of the program's resources by its path ("icons/..."). The documents
// are stored uncompressed, so a resource's data is the document itself and is handed out
// in place, valid for the whole run.
std::optional<std::string_view> resource_bytes(std::string_view path);

// Exact lookup over a table of whole asset paths.
std::optional<std::string_view> load_listed(std::span<const std::string_view> table, std::string_view path);

}  // namespace korvane::app::assets

#pragma once

// The five lookup tables of the colour file icons.

#include <span>
#include <string_view>

namespace korvane::explorer::icon_tables {

struct IconRow {
  std::string_view key;
  std::string_view icon;
};

std::span<const IconRow> light_folders();
std::span<const IconRow> folders();
std::span<const IconRow> file_names();
std::span<const IconRow> light_extensions();
std::span<const IconRow> extensions();

}  // namespace korvane::explorer::icon_tables

#pragma once

// The paths of the image sets, each set alone and all of them as the views' loader stacks
// them: a test checks that every listed path is served and that no path is listed twice.

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/assets/embedded_icons.h"
#include "app/assets/file_icons.h"
#include "app/assets/kit_icons.h"
#include "app/assets/logos.h"

namespace korvane::app::assets {

// The paths of `table` that begin with `prefix`, in the table's order.
inline std::vector<std::string_view> listed_with(std::span<const std::string_view> table, std::string_view prefix) {
  std::vector<std::string_view> result;
  for (auto entry : table)
    if (entry.starts_with(prefix)) result.push_back(entry);
  return result;
}

inline std::vector<std::string_view> list_embedded_icons(std::string_view prefix) {
  // The paths live as long as the test program: built once from the names.
  static const auto paths = [] {
    std::vector<std::string> all;
    for (auto n : embedded_icon_names()) all.push_back("icons/" + std::string(n) + ".svg");
    return all;
  }();
  std::vector<std::string_view> result;
  for (const auto& p : paths)
    if (std::string_view(p).starts_with(prefix)) result.push_back(p);
  return result;
}
inline std::vector<std::string_view> list_kit_icons(std::string_view prefix) {
  return listed_with(kit_icon_paths(), prefix);
}
inline std::vector<std::string_view> list_logos(std::string_view prefix) {
  return listed_with(logo_paths(), prefix);
}
inline std::vector<std::string_view> list_file_icons(std::string_view prefix) {
  return listed_with(file_icon_paths(), prefix);
}

// The paths of every set that begin with `prefix`, sorted by bytes, each once.
inline std::vector<std::string_view> list_assets(std::string_view prefix) {
  auto all = list_kit_icons(prefix);
  for (auto* list : {&list_embedded_icons, &list_logos, &list_file_icons}) {
    auto more = list(prefix);
    all.insert(all.end(), more.begin(), more.end());
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

}  // namespace korvane::app::assets

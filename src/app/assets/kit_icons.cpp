/*
 * Serves the component kit's icons by whole path, with one table behind both the lookup and the
 * listing. A path has to be in the table and in the program's resources to give a document.
 */
#include "app/assets/kit_icons.h"

#include <array>

#include "app/assets/resource_bytes.h"

namespace korvane::app::assets {
namespace {

// The size is written out and must grow with the list: too small does not compile, and too large
// leaves empty paths at the end, which the listing would hand out.
constexpr std::array<std::string_view, 30> kPaths{
    "icons/chevron-down.svg",
    "icons/chevron-right.svg",
    "icons/plus.svg",
    "icons/arrow-up.svg",
    "icons/arrow-down.svg",
    "icons/arrow-right.svg",
    "icons/search.svg",
    "icons/sun.svg",
    "icons/moon.svg",
    "icons/folder.svg",
    "icons/loader-circle.svg",
    "icons/circle-x.svg",
    "icons/star.svg",
    "icons/globe.svg",
    "icons/info.svg",
    "icons/arrow-left.svg",
    "icons/check.svg",
    "icons/chevron-up.svg",
    "icons/chevrons-up-down.svg",
    "icons/close.svg",
    "icons/copy.svg",
    "icons/cpu.svg",
    "icons/ellipsis.svg",
    "icons/file.svg",
    "icons/folder-open.svg",
    "icons/hard-drive.svg",
    "icons/loader.svg",
    "icons/memory-stick.svg",
    "icons/x.svg",
    "icons/chevron-left.svg",
};

}  // namespace

std::optional<std::string_view> load_kit_icon(std::string_view path) {
  return load_listed(kit_icon_paths(), path);
}
std::span<const std::string_view> kit_icon_paths() {
  return kPaths;
}

}  // namespace korvane::app::assets

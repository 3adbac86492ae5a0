/*
 * Answers an image path from four sets asked one after another, and hands that lookup to the
 * component kit as its loader.
 */
#include "app/assets/asset_source.h"

#include "app/assets/embedded_icons.h"
#include "app/assets/file_icons.h"
#include "app/assets/kit_icons.h"
#include "app/assets/logos.h"
#include "shared/icon.h"

namespace korvane::app::assets {

std::optional<std::string_view> load_asset(std::string_view path) {
  if (auto logo = load_logo(path)) return logo;
  if (auto icon = load_embedded_icon(path)) return icon;
  if (auto picture = load_file_icon(path)) return picture;
  // The last set's answer is returned as it is, empty included.
  return load_kit_icon(path);
}

void install_assets() {
  shared::set_asset_loader(&load_asset);
}

}  // namespace korvane::app::assets

/*
 * Filters a manifest by version, rollout and platform asset, in that order, and lets the minimum
 * version decide only between a self-installed and a manual release.
 */
#include "update/release_choice.h"

namespace korvane::update {

ReleaseChoice choose_update_release(const Manifest& m, const SemVer& running, std::string_view platform_key,
                                    double rollout_value) {
  if (!(m.version > running)) return NothingToOffer{};
  // Also false for a NaN rollout: such a release reaches nobody.
  if (!(rollout_value < m.rollout)) return NothingToOffer{};
  const std::string key(platform_key);
  std::optional<std::string> installer;
  if (auto it = m.installers.find(key); it != m.installers.end()) installer = it->second;
  const bool below_minimum = m.minimum_version && running < *m.minimum_version;
  const auto asset = m.assets.find(key);
  // Returns before the minimum is acted on, so a platform without an asset gets nothing even when
  // it runs below the minimum.
  if (asset == m.assets.end()) return NothingToOffer{};
  if (below_minimum) return ManualRelease{m.version, std::move(installer)};
  return Release{m.version, asset->second, std::move(installer), m.notes, m.notes_url, m.published_at};
}

}  // namespace korvane::update

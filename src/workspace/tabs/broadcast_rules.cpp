/*
 * Works only on the values passed in and keeps no state between calls. Broadcast prunes its
 * targets before asking for each tab's mark, and feeds the column count into the step for each
 * tiled panel. Refusals are grouped by error text before being localized.
 */
#include "workspace/tabs/broadcast_rules.h"

#include <algorithm>

#include "i18n/i18n.h"

namespace korvane::workspace {

void drop_stale_targets(std::vector<BroadcastEntry>& targets, const std::vector<BroadcastEntry>& candidates) {
  std::erase_if(targets, [&](const BroadcastEntry& t) {
    // Equality includes the session stamp, so a tab restarted under the same serial loses its
    // check.
    return std::find(candidates.begin(), candidates.end(), t) == candidates.end();
  });
}

int broadcast_grid_columns(std::size_t n) {
  for (std::size_t i = 1; i < n; ++i)
    if (i * i >= n) return static_cast<int>(i);
  // Reached only for n up to 2; five targets return 3 above, since 2 * 2 < 5 <= 3 * 3.
  return static_cast<int>(n);
}

TabBroadcastState broadcast_state_of_tab(const std::vector<BroadcastEntry>& targets,
                                         const std::vector<BroadcastEntry>& candidates, app::TabKind kind,
                                         std::uint64_t serial) {
  // The stamp is left out because the caller names a tab, not a session.
  auto same = [&](const BroadcastEntry& e) { return e.kind == kind && e.serial == serial; };
  return {std::any_of(targets.begin(), targets.end(), same), std::any_of(candidates.begin(), candidates.end(), same)};
}

GridStep broadcast_grid_step(std::size_t i, int columns) {
  const auto c = static_cast<std::size_t>(columns);
  // With 3 columns, item 2 goes right of item 1 and item 4 below item 1; i = 0 would wrap around.
  if (i < c) return {i - 1, true};
  return {i - c, false};
}

std::vector<QString> refusal_messages(const std::vector<Refusal>& refusals) {
  std::vector<std::pair<QString, QStringList>> groups;
  for (const auto& r : refusals) {
    // A linear search over a vector keeps first-occurrence order, which a sorted map would lose.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == r.error; });
    if (it == groups.end())
      groups.push_back({r.error, {r.label}});
    else
      it->second << r.label;
  }
  std::vector<QString> out;
  for (const auto& [error, names] : groups)
    out.push_back(i18n::localize("workspace.compose.refused",
                                 {{"names", i18n::join_list(names).toStdString()}, {"error", error.toStdString()}}));
  return out;
}

}  // namespace korvane::workspace

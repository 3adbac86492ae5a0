/*
 * Picks the selection by comparing the current ids with those of the previous call, which the
 * caller keeps in `known`.
 */
#include "shared/new_item_selection.h"

#include <algorithm>

namespace korvane::shared {

std::optional<hosts::Id> select_new_item(std::set<hosts::Id>& known, const std::vector<hosts::Id>& ids,
                                         std::optional<hosts::Id> selected) {
  if (known.empty()) {
    if (!ids.empty()) selected = ids.back();
  } else {
    auto fresh = std::find_if(ids.rbegin(), ids.rend(), [&](hosts::Id id) { return !known.contains(id); });
    if (fresh != ids.rend()) selected = *fresh;
  }
  if (selected && std::ranges::find(ids, *selected) == ids.end()) selected.reset();
  // Updated last, since the search above needs the old set to tell new ids apart.
  known = std::set<hosts::Id>(ids.begin(), ids.end());
  return selected;
}

}  // namespace korvane::shared

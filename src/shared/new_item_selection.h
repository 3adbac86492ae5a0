#pragma once

#include <optional>
#include <set>
#include <vector>

#include "hosts/model/records.h"

namespace korvane::shared {

// A list whose selection moves to an item as soon as it appears, whoever added it: the last
// new one in store order when several came at once (even when a search hides it), the last
// of all when none were known before. A selection whose item is gone is dropped. `known`
// becomes `ids`.
std::optional<hosts::Id> select_new_item(std::set<hosts::Id>& known, const std::vector<hosts::Id>& ids,
                                         std::optional<hosts::Id> selected);

}  // namespace korvane::shared

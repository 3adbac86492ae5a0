#pragma once

// A change to the hosts data that is saved whole or not at all: when the database refuses
// any of its writes (a full disk, a read-only file), the change is rolled back on disk and
// in memory, so that nothing shows that a restart would lose.

#include <functional>
#include <vector>

#include "hosts/data/host_data.h"

namespace korvane::hosts {

struct AllOrNothing {
  bool saved = true;
  // When the change is saved, every notice, for the caller to pass on; otherwise only the
  // refusals.
  std::vector<DataEvent> notices;
};

// Runs `change` inside one store transaction with the notices collected.
AllOrNothing change_all_or_nothing(HostData& data, const std::function<void()>& change);

bool is_refusal(const DataEvent& event);

}  // namespace korvane::hosts

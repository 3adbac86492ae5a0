#pragma once

// The rules of input broadcast that need no widgets: which checked terminals still count,
// how many columns the checked terminals are tiled in, and the mark a tab shows.

#include <QString>
#include <cstdint>
#include <vector>

#include "app/actions/payloads.h"

namespace korvane::workspace {

// A broadcast target, or a candidate: a connected terminal tab with the session stamp it
// had when it became one. A new session of the tab is another entry.
struct BroadcastEntry {
  app::TabKind kind = app::TabKind::RemoteTerminal;  // remote or local terminal only
  std::uint64_t serial = 0;
  std::uint64_t session_stamp = 0;
  bool operator==(const BroadcastEntry&) const = default;
};

// Keeps, in their order, the targets equal to a candidate in all three fields.
void drop_stale_targets(std::vector<BroadcastEntry>& targets, const std::vector<BroadcastEntry>& candidates);

// The smallest c with c * c >= n (n itself when none below n).
int broadcast_grid_columns(std::size_t n);

struct TabBroadcastState {
  bool checked = false;    // among the targets
  bool available = false;  // among the candidates
};
TabBroadcastState broadcast_state_of_tab(const std::vector<BroadcastEntry>& targets,
                                         const std::vector<BroadcastEntry>& candidates, app::TabKind kind,
                                         std::uint64_t serial);

// Where the i-th of n tiled targets is split off: beside the one before it (to the
// right) in the first row, else below the one a row above it. For i >= 1.
struct GridStep {
  std::size_t anchor = 0;
  bool right = true;
};
GridStep broadcast_grid_step(std::size_t i, int columns);

// "Not sent to a and b: <error>", one message per error text in the order each first
// occurred, naming every terminal that refused with it.
struct Refusal {
  QString label;
  QString error;
};
std::vector<QString> refusal_messages(const std::vector<Refusal>& refusals);

}  // namespace korvane::workspace

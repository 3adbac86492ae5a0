#pragma once

// What the service details show, free of Qt: the outcome of the status and journal reads,
// and the status fields as label key and value text.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "services/linux.h"
#include "terminal/remote_exec.h"

namespace korvane::services {

namespace details_state {
struct Reading {};
struct Loaded {
  ServiceStatus status;
};
struct Journal {
  std::string text;
};
// A failure, or an answer with nothing to show.
struct Message {
  std::string text;
};
}  // namespace details_state
using StatusState = std::variant<details_state::Reading, details_state::Loaded, details_state::Message>;
// Idle (not asked for yet) is the empty monostate.
using JournalState =
    std::variant<std::monostate, details_state::Reading, details_state::Journal, details_state::Message>;

StatusState status_outcome(const terminal::ExecOutcome& outcome);
JournalState journal_outcome(const terminal::ExecOutcome& outcome);

// "512 B", "1.00 KB", "1.50 MB" ... up to PB.
std::string format_memory(std::uint64_t bytes);

struct StatusField {
  std::string_view key;  // the label's translation key
  std::string value;
};
// The ten fields of the grid, then the unit file; "—" for what the host did not report.
std::vector<StatusField> status_fields(const ServiceStatus& status);

}  // namespace korvane::services

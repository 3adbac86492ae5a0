#pragma once

// Whether the user must approve a checked tool call before it runs, from the conversation's
// approval mode, what the call does (a risky command, a sensitive file) and what the user
// already allowed for the rest of the conversation. A remembered call still asks when it
// is risky: "similar" to rm old.log must never let rm -rf ~ through.
//
//   auto verdict = needs_approval(mode, memory, input);
//   if (verdict.ask) propose(input, verdict.risky); else run(input);

#include <set>
#include <string>
#include <string_view>

#include "assistant/records.h"
#include "assistant/risk.h"
#include "assistant/tools.h"

namespace korvane::assistant {

// The keys of what the user allowed: "run" NUL command, "read" NUL path, "kind" NUL kind.
// Compared byte for byte.
using ApprovalMemory = std::set<std::string>;

struct ApprovalVerdict {
  bool ask = false;
  bool risky = false;
  bool operator==(const ApprovalVerdict&) const = default;
};

ApprovalVerdict needs_approval(ApprovalMode mode, const ApprovalMemory& memory, const CallInput& input);
// Whether the memory allows the call (whatever its risk).
bool approval_covers(const ApprovalMemory& memory, const CallInput& input);
// Adds the keys that allow this call and calls like it. A risky call is offered no
// run-always choice, and none is kept for it.
void remember_call(ApprovalMemory& memory, const CallInput& input);
// Whether the panel may offer "run and don't ask again" for the call.
bool offers_run_always(const CallInput& input);

}  // namespace korvane::assistant

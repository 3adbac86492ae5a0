#pragma once

// Whether the user must approve a checked tool call before it runs, from the conversation's
// approval mode, what the call does (a risky command, a sensitive file) and what the user
// already allowed for the rest of the conversation. A remembered call still asks when it
// is risky: "similar" to rm old.log must never let rm -rf ~ through.
//
// A call is judged once, when it comes (judge_call), and its verdict travels with it: the
// approval, the memory and the call's card read the verdict, never the command again,
// which would cost a long command's whole length at every look.
//
//   const JudgedCall judged = judge_call(std::move(input));
//   auto verdict = needs_approval(mode, memory, judged);
//   if (verdict.ask) propose(judged); else run(judged.input);

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/records.h"
#include "assistant/risk.h"
#include "assistant/tools.h"

namespace korvane::assistant {

// The keys of what the user allowed: "run" NUL command, "read" NUL path, "kind" NUL kind.
// Compared byte for byte.
using ApprovalMemory = std::set<std::string>;

// A checked call with the judge's verdict on it.
struct JudgedCall {
  CallInput input;
  std::optional<RiskReason> risk;  // none: not risky; a sensitive file is one of secrets
  // The command's kinds (judge_command_line), kept only for a command that is not risky: no
  // other call is ever remembered or offered a run-always choice.
  std::optional<std::vector<std::string>> kinds;
  bool risky() const { return risk.has_value(); }
};

JudgedCall judge_call(CallInput input);

struct ApprovalVerdict {
  bool ask = false;
  bool risky = false;
  bool operator==(const ApprovalVerdict&) const = default;
};

ApprovalVerdict needs_approval(ApprovalMode mode, const ApprovalMemory& memory, const JudgedCall& call);
// Whether the memory allows the call; a risky command only by its exact text, which is
// never kept (see remember_call).
bool approval_covers(const ApprovalMemory& memory, const JudgedCall& call);
// Adds the keys that allow this call and calls like it. A risky call is offered no
// run-always choice, and none is kept for it.
void remember_call(ApprovalMemory& memory, const JudgedCall& call);
// Whether the panel may offer "run and don't ask again" for the call.
bool offers_run_always(const JudgedCall& call);

// Whether the panel holds a call for the user's click: when the session's verdict asks
// (session_asks, from needs_approval), and for every command typed into the terminal
// whatever the mode, since typing it first presses Ctrl-C there, which would end the
// user's own job. A terminal-only context types every command into the terminal.
bool call_waits_for_click(bool session_asks, const CallInput& input, RunIn run_in, bool terminal_only);

}  // namespace korvane::assistant

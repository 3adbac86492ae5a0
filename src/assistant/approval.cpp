/*
 * Judges a tool call once, then answers from that verdict whether to ask the user and what to
 * remember. judge_call sets the risk and kinds, needs_approval weighs them against the mode and
 * the memory, and remember_call writes the keys that approval_covers later looks up. Both sides
 * build their keys with key, so the prefixes must stay the same in each.
 */
#include "assistant/approval.h"

#include <algorithm>
#include <utility>

#include "assistant/risk.h"

namespace korvane::assistant {
namespace {

// The NUL keeps prefix and value apart, so a "run" key cannot equal a "read" or "kind" key
// whatever the value holds.
std::string key(std::string_view prefix, std::string_view value) {
  std::string k(prefix);
  k.push_back('\0');
  k.append(value);
  return k;
}

bool asks_in(ApprovalMode mode, const CallInput& input, bool risky) {
  if (std::holds_alternative<call::ReadTerminal>(input)) return false;
  switch (mode) {
    case ApprovalMode::Ask: return true;
    case ApprovalMode::ApproveForMe: return risky;
    case ApprovalMode::FullAccess: return false;
  }
  return true;
}

}  // namespace

JudgedCall judge_call(CallInput input) {
  JudgedCall judged{.input = std::move(input)};
  if (const auto* run = std::get_if<call::RunCommand>(&judged.input)) {
    auto judgement = judge_command_line(run->command);
    judged.risk = judgement.risk;
    if (!judged.risk) judged.kinds = std::move(judgement.kinds);
  } else if (const auto* file = std::get_if<call::ReadFile>(&judged.input)) {
    if (is_sensitive_path(file->path)) judged.risk = RiskReason::Secrets;
  }
  return judged;
}

bool approval_covers(const ApprovalMemory& memory, const JudgedCall& call) {
  if (const auto* file = std::get_if<call::ReadFile>(&call.input)) return memory.contains(key("read", file->path));
  const auto* run = std::get_if<call::RunCommand>(&call.input);
  if (!run) return false;
  if (memory.contains(key("run", run->command))) return true;
  // Every kind must have been allowed: a command of kinds a and b still asks when only a is
  // remembered.
  return call.kinds && std::all_of(call.kinds->begin(), call.kinds->end(),
                                   [&](const std::string& kind) { return memory.contains(key("kind", kind)); });
}

ApprovalVerdict needs_approval(ApprovalMode mode, const ApprovalMemory& memory, const JudgedCall& call) {
  if (std::holds_alternative<call::ReadTerminal>(call.input)) return {};
  const bool risky = call.risky();
  // Risk is tested first, so the memory is not even consulted for a risky call.
  if (!risky && approval_covers(memory, call)) return {false, false};
  return {asks_in(mode, call.input, risky), risky};
}

bool offers_run_always(const JudgedCall& call) {
  return !std::holds_alternative<call::ReadTerminal>(call.input) && !call.risky();
}

bool call_waits_for_click(bool session_asks, const CallInput& input, RunIn run_in, bool terminal_only) {
  const bool typed = std::holds_alternative<call::RunCommand>(input) && (run_in == RunIn::Terminal || terminal_only);
  return session_asks || typed;
}

void remember_call(ApprovalMemory& memory, const JudgedCall& call) {
  if (!offers_run_always(call)) return;
  if (const auto* file = std::get_if<call::ReadFile>(&call.input)) {
    memory.insert(key("read", file->path));
    return;
  }
  const auto& run = std::get<call::RunCommand>(call.input);
  // Kinds are stored in place of the text when known, so other commands made up of the same kinds
  // are covered too; without them only this exact command is.
  if (call.kinds) {
    for (const auto& kind : *call.kinds) memory.insert(key("kind", kind));
  } else {
    memory.insert(key("run", run.command));
  }
}

}  // namespace korvane::assistant

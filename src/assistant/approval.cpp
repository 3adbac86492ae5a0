#include "assistant/approval.h"

#include <algorithm>

#include "assistant/risk.h"

namespace korvane::assistant {
namespace {

std::string key(std::string_view prefix, std::string_view value) {
  std::string k(prefix);
  k.push_back('\0');
  k.append(value);
  return k;
}

bool is_risky(const CallInput& input) {
  if (const auto* run = std::get_if<call::RunCommand>(&input)) return judge_command(run->command);
  if (const auto* file = std::get_if<call::ReadFile>(&input)) return is_sensitive_path(file->path);
  return false;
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

bool approval_covers(const ApprovalMemory& memory, const CallInput& input) {
  if (const auto* file = std::get_if<call::ReadFile>(&input)) return memory.contains(key("read", file->path));
  const auto* run = std::get_if<call::RunCommand>(&input);
  if (!run) return false;
  if (memory.contains(key("run", run->command))) return true;
  const auto kinds = command_kinds(run->command);
  return kinds && std::all_of(kinds->begin(), kinds->end(),
                              [&](const std::string& kind) { return memory.contains(key("kind", kind)); });
}

ApprovalVerdict needs_approval(ApprovalMode mode, const ApprovalMemory& memory, const CallInput& input) {
  if (std::holds_alternative<call::ReadTerminal>(input)) return {};
  const bool risky = is_risky(input);
  if (!risky && approval_covers(memory, input)) return {false, false};
  return {asks_in(mode, input, risky), risky};
}

bool offers_run_always(const CallInput& input) {
  return !std::holds_alternative<call::ReadTerminal>(input) && !is_risky(input);
}

void remember_call(ApprovalMemory& memory, const CallInput& input) {
  if (!offers_run_always(input)) return;
  if (const auto* file = std::get_if<call::ReadFile>(&input)) {
    memory.insert(key("read", file->path));
    return;
  }
  const auto& run = std::get<call::RunCommand>(input);
  if (const auto kinds = command_kinds(run.command)) {
    for (const auto& kind : *kinds) memory.insert(key("kind", kind));
  } else {
    memory.insert(key("run", run.command));
  }
}

}  // namespace korvane::assistant

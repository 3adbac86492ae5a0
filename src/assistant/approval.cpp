#include "assistant/approval.h"

#include <algorithm>
#include <array>

#include "assistant/risk.h"

namespace korvane::assistant {
namespace {

std::string key(std::string_view prefix, std::string_view value) {
  std::string k(prefix);
  k.push_back('\0');
  k.append(value);
  return k;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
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

bool is_sensitive_path(std::string_view path) {
  const std::string lower = ascii_lower(path);
  for (std::string_view folder : {".ssh/", ".aws/", ".kube/", ".gnupg/", ".docker/config"})
    if (lower.find(folder) != std::string::npos) return true;
  const auto slash = lower.rfind('/');
  const std::string_view name =
      slash == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(slash + 1);
  for (std::string_view end : {".pem", ".key", ".p12", ".pfx", ".jks", ".keystore", ".kdbx"})
    if (name.ends_with(end)) return true;
  if (name.starts_with(".env") || name.starts_with("id_")) return true;
  for (std::string_view exact :
       {"shadow", ".netrc", "gshadow", ".pgpass", "kubeconfig", "credentials", ".git-credentials"})
    if (name == exact) return true;
  for (std::string_view word : {"secret", "password", "token"})
    if (name.find(word) != std::string_view::npos) return true;
  return false;
}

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

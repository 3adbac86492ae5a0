/*
 * Small value structs with defaulted equality, so two assistant payloads match only when each
 * member does, strings by content.
 */
#pragma once

// The payloads of the assistant's choices and approvals.

#include <cstdint>
#include <string>

namespace korvane::app {

struct ModelChoice {
  std::string provider;
  std::string model;
  bool operator==(const ModelChoice&) const = default;
};

enum class ApprovalMode : std::uint8_t { Ask, ApproveForMe, FullAccess };
struct ApprovalChoice {
  // The default also serves as make_action's fallback, so a mismatched payload ends in Ask and not
  // in FullAccess.
  ApprovalMode mode = ApprovalMode::Ask;
  bool operator==(const ApprovalChoice&) const = default;
};

enum class RunIn : std::uint8_t { Background, Terminal };
struct RunInChoice {
  RunIn where = RunIn::Background;
  bool operator==(const RunInChoice&) const = default;
};

struct AssistantCallRun {
  std::string call;
  // Counts in equality: the same call with and without it gives two different payloads.
  bool remember = false;
  bool operator==(const AssistantCallRun&) const = default;
};

struct AgentChoice {
  std::uint8_t agent = 0;
  bool operator==(const AgentChoice&) const = default;
};

}  // namespace korvane::app

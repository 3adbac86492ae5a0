#include "cli/cli_integration.h"

#include <algorithm>

namespace korvane::cli {

std::string_view agent_id(AgentKind kind) {
  switch (kind) {
    case AgentKind::Generic: return "agents";
    case AgentKind::Codex: return "codex";
    case AgentKind::Claude: return "claude";
    case AgentKind::OpenCode: return "opencode";
    case AgentKind::WorkBuddy: return "workbuddy";
  }
  return "agents";
}

std::vector<std::string_view> agent_skill_folders(AgentKind kind) {
  switch (kind) {
    case AgentKind::Generic: return {".agents", "skills"};
    case AgentKind::Codex: return {".codex", "skills"};
    case AgentKind::Claude: return {".claude", "skills"};
    case AgentKind::OpenCode: return {".config", "opencode", "skills"};
    case AgentKind::WorkBuddy: return {".workbuddy", "skills"};
  }
  return {};
}

std::filesystem::path agent_skill_path(const std::filesystem::path& home, AgentKind kind) {
  std::filesystem::path out = home;
  for (auto folder : agent_skill_folders(kind)) out /= folder;
  return out / "korvane" / "SKILL.md";
}

std::optional<AgentKind> agent_from_index(std::uint8_t index) {
  if (index >= kAgentKinds.size()) return std::nullopt;
  return kAgentKinds[index];
}

std::optional<AgentSkillState> skill_state(const std::optional<CliIntegrationStatus>& status, AgentKind kind) {
  if (!status) return std::nullopt;
  auto found = std::ranges::find(status->skills, kind, &std::pair<AgentKind, AgentSkillState>::first);
  return found == status->skills.end() ? AgentSkillState::Missing : found->second;
}

namespace {

class Unsupported final : public CliIntegration {
 public:
  std::optional<CliIntegrationStatus> status() const override {
    return CliIntegrationStatus{command::Unavailable{}, {}};
  }
  std::optional<CliPaths> paths() const override { return std::nullopt; }
  void refresh() override {}
  std::uint64_t observe(std::function<void()>) override { return 0; }
  void unobserve(std::uint64_t) override {}
};

}  // namespace

std::shared_ptr<CliIntegration> cli_integration_unsupported() {
  return std::make_shared<Unsupported>();
}

}  // namespace korvane::cli

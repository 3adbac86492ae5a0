#include "cli/cli_integration.h"

#include <gtest/gtest.h>

namespace korvane::cli {
namespace {

TEST(AgentSkillPath, EachAgentsFolderUnderHome) {
  const std::pair<AgentKind, std::string_view> cases[] = {
      {AgentKind::Generic, "/home/u/.agents/skills/korvane/SKILL.md"},
      {AgentKind::Codex, "/home/u/.codex/skills/korvane/SKILL.md"},
      {AgentKind::Claude, "/home/u/.claude/skills/korvane/SKILL.md"},
      {AgentKind::OpenCode, "/home/u/.config/opencode/skills/korvane/SKILL.md"},
      {AgentKind::WorkBuddy, "/home/u/.workbuddy/skills/korvane/SKILL.md"},
  };
  for (const auto& [kind, path] : cases) EXPECT_EQ(agent_skill_path("/home/u", kind), path) << agent_id(kind);
}

TEST(SkillState, UnknownBeforeACheckAndMissingWhenLeftOut) {
  EXPECT_FALSE(skill_state(std::nullopt, AgentKind::Codex));
  CliIntegrationStatus status{command::Installed{}, {{AgentKind::Claude, AgentSkillState::Outdated}}};
  EXPECT_EQ(skill_state(status, AgentKind::Claude), AgentSkillState::Outdated);
  EXPECT_EQ(skill_state(status, AgentKind::Codex), AgentSkillState::Missing);
}

TEST(AgentFromIndex, RefusesNumbersPastTheFive) {
  EXPECT_EQ(agent_from_index(4), AgentKind::WorkBuddy);
  EXPECT_FALSE(agent_from_index(5));
}

}  // namespace
}  // namespace korvane::cli

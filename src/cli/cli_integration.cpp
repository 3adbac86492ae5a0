#include "cli/cli_integration.h"

#include <algorithm>

#include "cli/installer.h"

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

LocalCliIntegration::LocalCliIntegration(std::optional<CliPaths> paths, std::string process_path, Post background,
                                         Post back)
    : paths_(std::move(paths)),
      process_path_(std::move(process_path)),
      background_(std::move(background)),
      back_(std::move(back)) {}

namespace {

CliIntegrationStatus check_installation(const std::optional<CliPaths>& paths, const std::string& process_path) {
  if (!paths) return CliIntegrationStatus{command::Unavailable{}, {}};
  CliIntegrationStatus next{check_command(*paths, process_path), {}};
  for (AgentKind kind : kAgentKinds) next.skills.emplace_back(kind, skill_status(*paths, kind));
  return next;
}

}  // namespace

void LocalCliIntegration::refresh() {
  if (!paths_ || !background_ || !back_) return take(check_installation(paths_, process_path_));
  const std::uint64_t number = ++check_;
  std::weak_ptr<LocalCliIntegration> self = weak_from_this();
  background_([self, number, paths = paths_, process_path = process_path_, back = back_] {
    auto status = check_installation(paths, process_path);
    back([self, number, status = std::move(status)]() mutable {
      auto held = self.lock();
      if (held && held->check_ == number) held->take(std::move(status));
    });
  });
}

void LocalCliIntegration::take(CliIntegrationStatus status) {
  status_ = std::move(status);
  // A copy: an observer may stop observing while it runs.
  const auto observers = observers_;
  for (const auto& [id, changed] : observers) changed();
}

void LocalCliIntegration::start_up() {
  // A failed update leaves the files as they are; the check shows what is there.
  if (!paths_ || !background_ || !back_) {
    if (paths_) (void)update_shipped_skills(*paths_, earlier_skill_digests());
    return refresh();
  }
  std::weak_ptr<LocalCliIntegration> self = weak_from_this();
  background_([self, paths = *paths_, back = back_] {
    (void)update_shipped_skills(paths, earlier_skill_digests());
    back([self] {
      if (auto held = self.lock()) held->refresh();
    });
  });
}

std::uint64_t LocalCliIntegration::observe(std::function<void()> changed) {
  observers_.emplace_back(next_id_, std::move(changed));
  return next_id_++;
}

void LocalCliIntegration::unobserve(std::uint64_t id) {
  std::erase_if(observers_, [id](const auto& o) { return o.first == id; });
}

}  // namespace korvane::cli

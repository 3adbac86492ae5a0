#pragma once

// What the settings page reads of the companion's installation: whether the `korvane`
// command and the agents' skill files are in place, and where they go. The installer
// owns the checks; until it exists on this system the source knows no paths, so the page
// shows the command as not installable here. No Qt.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cli/user_path.h"

namespace korvane::cli {

// The order is the order of the page's rows.
enum class AgentKind : std::uint8_t { Generic, Codex, Claude, OpenCode, WorkBuddy };
inline constexpr std::array kAgentKinds{AgentKind::Generic, AgentKind::Codex, AgentKind::Claude, AgentKind::OpenCode,
                                        AgentKind::WorkBuddy};

std::string_view agent_id(AgentKind kind);
// The folders of the agent's skill folder, below the home folder.
std::vector<std::string_view> agent_skill_folders(AgentKind kind);
// home / folders / "korvane" / "SKILL.md".
std::filesystem::path agent_skill_path(const std::filesystem::path& home, AgentKind kind);
// An agent number as actions carry it; none when out of range.
std::optional<AgentKind> agent_from_index(std::uint8_t index);

enum class AgentSkillState : std::uint8_t { Installed, Missing, Outdated };

namespace command {
struct Installed {};
struct Missing {};
struct Stale {
  std::string target;
};
struct Occupied {
  std::optional<std::string> target;
};
struct Outdated {};
struct NotOnPath {};
struct Unavailable {};
}  // namespace command
using CommandInstallStatus = std::variant<command::Installed, command::Missing, command::Stale, command::Occupied,
                                          command::Outdated, command::NotOnPath, command::Unavailable>;

struct CliIntegrationStatus {
  CommandInstallStatus command;
  std::vector<std::pair<AgentKind, AgentSkillState>> skills;
};

struct CliPaths {
  std::filesystem::path home;
  std::filesystem::path command;
  std::filesystem::path source;  // the korvane-cli the command links to
  UserPathStore store = UserPathStore::profile();
};

class CliIntegration {
 public:
  virtual ~CliIntegration() = default;
  // Absent until the first check has finished.
  virtual std::optional<CliIntegrationStatus> status() const = 0;
  // Absent when this system cannot host the command.
  virtual std::optional<CliPaths> paths() const = 0;
  // Starts a new check; the last status stays until it ends.
  virtual void refresh() = 0;
  // `changed` runs on the UI thread after every change; the number ends the observation.
  virtual std::uint64_t observe(std::function<void()> changed) = 0;
  virtual void unobserve(std::uint64_t id) = 0;
};

// The state of an agent in a status: none before the first check, Missing when the check
// left it out.
std::optional<AgentSkillState> skill_state(const std::optional<CliIntegrationStatus>& status, AgentKind kind);

// What is installed on this machine. Without paths the command counts as unavailable.
// Given a background runner and a way back to the asking thread, a check runs in the
// background (a newer check drops the answer of one still running) and its answer and the
// observers run on the asking thread; without them it all runs where it is asked.
class LocalCliIntegration final : public CliIntegration, public std::enable_shared_from_this<LocalCliIntegration> {
 public:
  using Post = std::function<void(std::function<void()>)>;
  // `process_path`: the PATH this process runs with.
  LocalCliIntegration(std::optional<CliPaths> paths, std::string process_path, Post background = {}, Post back = {});
  std::optional<CliIntegrationStatus> status() const override { return status_; }
  std::optional<CliPaths> paths() const override { return paths_; }
  void refresh() override;
  std::uint64_t observe(std::function<void()> changed) override;
  void unobserve(std::uint64_t id) override;
  // The start-up's check: skill files still as an earlier version shipped them are
  // brought up to date first; nothing missing is installed.
  void start_up();
  const std::string& process_path() const { return process_path_; }

 private:
  void take(CliIntegrationStatus status);

  std::optional<CliPaths> paths_;
  std::string process_path_;
  Post background_;
  Post back_;
  std::uint64_t check_ = 0;  // the number of the newest check
  std::optional<CliIntegrationStatus> status_;
  std::uint64_t next_id_ = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> observers_;
};

}  // namespace korvane::cli

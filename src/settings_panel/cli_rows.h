#pragma once

// The External CLI page's own rows: the command's state, the agents' skill files, and the
// status line both draw, from copies of the integration's state taken when the page is built.

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "app/actions/action.h"
#include "cli/cli_integration.h"

namespace korvane::settings_panel {

using ActionCheck = std::function<bool(app::ActionId)>;

enum class CliStatusTone { Installed, Neutral, Warning };

struct CliStatusLine {
  CliStatusTone tone = CliStatusTone::Neutral;
  QString text;  // the path alone for Installed
};

struct CliCommandRow {
  std::optional<cli::CliIntegrationStatus> status;
  std::optional<QString> path;  // the command path; none when this system cannot host it
  ActionCheck handles;
};

struct CliSkillRows {
  std::optional<cli::CliIntegrationStatus> status;
  std::array<std::optional<QString>, cli::kAgentKinds.size()> paths;
  ActionCheck handles;
};

CliStatusLine cli_command_status(const CliCommandRow& row);
QWidget* render_cli_status_line(std::string_view id, const CliStatusLine& line);
QWidget* render_agent_skill_row(cli::AgentKind kind, const std::optional<QString>& path,
                                std::optional<cli::AgentSkillState> state, const ActionCheck& handles);

}  // namespace korvane::settings_panel

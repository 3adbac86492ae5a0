#pragma once

// One-shot commands of the tool panels, run on an extra channel of the followed
// terminal's live connection: the general runner with its output check, messages and
// follow-up on the tool sidebar, and the end-process and kill commands.

// Before Qt: the engine's headers meet Qt's keyword macros otherwise.
#include "terminal/qt/terminal_view.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace korvane::workspace {

class Workspace;
class ToolSidebar;

using ToolOutcome = std::expected<void, QString>;

struct ToolCommand {
  std::optional<std::string> command;  // none: the caller could not build one
  std::optional<QString> success_message;
  std::function<ToolOutcome(const std::string& output)> check_output;
  std::function<QString(const QString& error)> describe_failure;
  std::function<void(ToolSidebar&)> after;
};

// The outcome is reported later, in `window`; nothing when the window is gone by then.
void run_tool_command(QPointer<terminal::TerminalView> terminal, ToolCommand command, QPointer<Workspace> workspace,
                      QWidget* window);

struct ProcessEndRequest {
  QString name;
  QPointer<terminal::TerminalView> terminal;
  QPointer<Workspace> workspace;
  std::uint32_t pid = 0;
  bool kill = false;
};

// sh -c 'kill -TERM 4242 2>&1; echo @@status $?'
std::string end_process_command(std::uint32_t pid, bool kill);
// The kill command's output: success, or why it failed.
ToolOutcome describe_process_action_error(const std::string& output);
void end_remote_process(ProcessEndRequest request, QWidget* window);

}  // namespace korvane::workspace

#pragma once

// One-shot commands of the tool panels, run on an extra channel of the followed
// terminal's live connection: the general runner with its output check, messages and
// follow-up on the tool sidebar, and the end-process and kill commands.

#include <QPointer>
#include <QString>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "processes/details_query.h"
#include "terminal/qt/terminal_view.h"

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
  // For a command the host carries out even when its request runs out of time: it takes
  // over from the time-out and says, once the host shows it or it gives up waiting,
  // whether the command took effect; the runner then tells success, or the failure with
  // the time-out, and runs `after`.
  std::function<void(std::function<void(bool done)> settled)> outlast;
};

// The terminal the tool panels follow when it is a host's over SSH: the one whose host they
// show, so their actions act there (not on the active tab, which may be another group's
// SFTP tab); none while they follow no such terminal.
terminal::TerminalView* followed_host_terminal(const Workspace& w);

// The outcome is reported later, in `window`; nothing when the window is gone by then.
// False when nothing was sent (the failure is told at once).
bool run_tool_command(QPointer<terminal::TerminalView> terminal, ToolCommand command, QPointer<Workspace> workspace,
                      QWidget* window);

// A further command on the same connection, its output or error handed to `done` on the
// UI thread; false, with nothing run, when the terminal is gone or not connected.
bool run_tool_query(QPointer<terminal::TerminalView> terminal, const std::string& command, QObject* context,
                    std::function<void(std::expected<std::string, QString>)> done);

struct ProcessEndRequest {
  QString name;
  QPointer<terminal::TerminalView> terminal;
  QPointer<Workspace> workspace;
  std::uint32_t pid = 0;
  bool kill = false;
  // Of the listed process: a process that took its pid since is left alone.
  std::optional<std::uint64_t> start_ticks;
};

using processes::end_process_command;
// The kill command's output: success, or why it failed (read at its last marker).
ToolOutcome describe_process_action_error(const std::string& output);
// Reports the outcome in `window`, then the processes (or GPU) panel reads again.
void end_remote_process(ProcessEndRequest request, QWidget* window);

}  // namespace korvane::workspace

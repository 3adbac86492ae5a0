#pragma once

// The details window of one process: its record as the last snapshot had it, its command
// line read once from the host, copy buttons and the end and kill commands.

#include "terminal/remote_exec.h"
#include "tool_panel/terminal_port.h"

#include <QPointer>
#include <QString>
#include <optional>
#include <variant>

#include "processes/details_query.h"
#include "terminal/remote_exec.h"

class QWidget;

namespace korvane::shared {
class Dialog;
}

namespace korvane::processes {

namespace command_line_state {
struct Reading {};
struct Loaded {
  std::string text;
};
struct Unavailable {
  QString message;
};
}  // namespace command_line_state
using CommandLineState =
    std::variant<command_line_state::Reading, command_line_state::Loaded, command_line_state::Unavailable>;

// The outcome of the command line read, as the window shows it.
CommandLineState command_line_outcome(const terminal::ExecOutcome& outcome);

// Sends the command line read over `terminal` and opens the
// window over `window`; its buttons dispatch from `dispatcher` (the workspace).
shared::Dialog* open_process_details(ProcessDetails details, std::shared_ptr<tool_panel::TerminalPort> terminal,
                                     QWidget* dispatcher, QWidget* window);

}  // namespace korvane::processes

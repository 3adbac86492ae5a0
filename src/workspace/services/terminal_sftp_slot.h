#pragma once

// The Files tool's way onto a remote terminal's connection: a command slot whose each
// request asks the terminal's transport for an SFTP channel and hands back its stream.

#include <memory>

#include "ssh/sftp/channel_source.h"

namespace korvane::terminal {
class CommandHandle;
}

namespace korvane::workspace {

// Follows the terminal's transport through the handle: a terminal that has none (not
// connected yet, ended, reconnecting) answers with no channel.
std::shared_ptr<ssh::sftp::TerminalCommandSlot> terminal_sftp_slot(std::shared_ptr<terminal::CommandHandle> handle);

}  // namespace korvane::workspace

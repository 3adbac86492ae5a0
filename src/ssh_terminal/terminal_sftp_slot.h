#pragma once

// The way of the Files tool and the assistant's file reads onto a remote terminal's
// connection: a command slot whose each request asks the terminal's transport for an SFTP
// channel and hands back its stream. Its `send` waits for the transport (up to 20 s): call
// it on a thread that may block, never on a runtime's.

#include <memory>

#include "ssh/sftp/channel_source.h"

namespace korvane::terminal {
class CommandHandle;
}

namespace korvane::ssh_terminal {

// Follows the terminal's transport through the handle: a terminal that has none (not
// connected yet, ended, reconnecting) answers with no channel.
std::shared_ptr<ssh::sftp::TerminalCommandSlot> terminal_sftp_slot(std::shared_ptr<terminal::CommandHandle> handle);

}  // namespace korvane::ssh_terminal

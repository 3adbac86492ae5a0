#pragma once

// Carries a jump host's forwarding channel over one end of a socket pair, so that
// the next session reads and writes a plain descriptor.

#include <libssh/libssh.h>

#include <memory>

#include "ssh/error.h"
#include "ssh/connection/session.h"

namespace korvane::ssh {

// Takes the channel; the stream's carrier keeps the jump session and the pump
// alive. The pump ends when either side closes.
Result<RouteStream> bridge_channel(const asio::any_io_executor& executor, std::shared_ptr<SshSession> jump,
                                   ssh_channel channel);

}  // namespace korvane::ssh

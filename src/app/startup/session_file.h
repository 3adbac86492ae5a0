#pragma once

#include <string>
#include <string_view>

#include "app/startup/open_link.h"

namespace korvane::startup {

// Reads at most the first 1 MiB of a session file named on the command line and keeps
// the outcome: the text, `missing`, or `failed` with the system's reason. Anything but a
// regular file (a FIFO, a device, a folder) is refused without waiting. The text is
// decoded as Windows programs save sessions (base/session_text.h). Never fails.
SessionFile read_session_file(const std::string& path);

}  // namespace korvane::startup

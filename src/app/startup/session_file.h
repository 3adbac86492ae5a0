#pragma once

#include <string>
#include <string_view>

#include "app/startup/open_link.h"

namespace korvane::startup {

// Reads at most the first 1 MiB of a session file named on the command line and keeps
// the outcome: the text, `missing`, or `failed` with the system's reason. Anything but a
// regular file (a FIFO, a device, a folder) is refused without waiting. Never fails.
SessionFile read_session_file(const std::string& path);

// Session-file bytes as text: a byte-order mark or the zero-byte pattern picks UTF-16,
// else UTF-8 when valid, else GB18030.
std::string decode_session_bytes(std::string_view bytes);

}  // namespace korvane::startup

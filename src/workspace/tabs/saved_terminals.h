#pragma once

// What a reopened saved terminal shows first: the output it kept when it last closed,
// then one faint line that says so.

#include <optional>
#include <string>

#include "hosts/data/host_data.h"

namespace korvane::workspace {

// ESC[0;2m, two box-drawing rules around the translated text, ESC[0m, CR LF.
std::string kept_output_notice_line();
// The kept output and the notice; none when "keep_output" is off, the hosts data has no
// terminal-output folder, or the file is missing, unreadable or empty.
std::optional<std::string> kept_output_notice(const hosts::HostData& data, bool keep_output, hosts::Id saved_id);

}  // namespace korvane::workspace

#pragma once

// The SSH and Telnet sessions of "MobaXterm.ini" or an exported ".mxtsessions" file: one
// line per session in the bookmarks sections, its settings packed between "#" and "%",
// and the section's "SubRep" line as the group. Passwords are not read.

#include <filesystem>
#include <string_view>
#include <vector>

#include "host/import/source.h"

namespace korvane::host {

// Candidates in file order from decoded text; lines that do not fit are passed over.
std::vector<ImportCandidate> read_mobaxterm(std::string_view text, const std::filesystem::path& ssh_folder);

}  // namespace korvane::host

#pragma once

// Xshell and SecureCRT session files as candidates: SSH and Telnet sessions only, without
// passwords (both programs keep them encrypted); only SecureCRT names a key file.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "host/import/session_folder.h"
#include "host/import/source.h"

namespace korvane::host {

// The rest of the first line that, after its leading white space, starts with the type
// letter, ":", the quoted name and "=", trimmed.
std::optional<std::string> securecrt_value(std::string_view text, char type, std::string_view name);

// The candidate of one decoded session file; none for a file to pass over.
std::optional<ImportCandidate> xshell_candidate(std::string_view text, const SessionFile& file);
std::optional<ImportCandidate> securecrt_candidate(std::string_view text, const SessionFile& file,
                                                   const std::filesystem::path& ssh_folder);

// Walks the folder (or takes the one file) and reads each session, in walk order; git
// remotes are dropped. `source` is Xshell or SecureCrt.
ImportReadOutcome read_session_folder(ImportSource source, const std::filesystem::path& path,
                                      const std::filesystem::path& ssh_folder, std::stop_token stop = {});

}  // namespace korvane::host

#pragma once

// The remote terminal tabs of a run, kept for the next start ("open-terminals.json" in
// the data folder): the saved hosts of the open tabs, in tab order. The open saved local
// terminals are kept by the hosts database itself.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/model/records.h"

namespace korvane::workspace {

inline constexpr char kOpenTerminalsFile[] = "open-terminals.json";

// Empty when the file is missing, unreadable, too large or malformed: then nothing
// reopens, which is what a first start does too. Never fails.
std::vector<hosts::Id> load_open_terminals(const std::filesystem::path& path);
std::string open_terminals_json(const std::vector<hosts::Id>& hosts);
// Atomic, through "open-terminals.json.tmp".
std::expected<void, std::string> write_open_terminals(const std::filesystem::path& path,
                                                      const std::vector<hosts::Id>& hosts);

}  // namespace korvane::workspace

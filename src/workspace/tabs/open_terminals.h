#pragma once

// The remote terminal tabs of a run, kept for the next start ("open-terminals.json" in
// the data folder): the saved hosts of the open tabs, in tab order. The open saved local
// terminals are kept by the hosts database itself.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosts/model/records.h"

namespace korvane::workspace {

inline constexpr char kOpenTerminalsFile[] = "open-terminals.json";

struct OpenTerminals {
  std::vector<hosts::Id> hosts;
  // The tab in front, by its place in `hosts`; none when a remote tab was not in front.
  std::optional<std::size_t> front;
  bool operator==(const OpenTerminals&) const = default;
};

// Empty when the file is missing, unreadable, too large or malformed: then nothing
// reopens, which is what a first start does too. A front place the hosts do not have is
// dropped. Never fails.
OpenTerminals load_open_terminals(const std::filesystem::path& path);
std::string open_terminals_json(const OpenTerminals& open);
// Atomic, through "open-terminals.json.tmp".
std::expected<void, std::string> write_open_terminals(const std::filesystem::path& path, const OpenTerminals& open);

}  // namespace korvane::workspace

#pragma once

// The sentence the update dialog shows before a restart: what the restart closes, what
// it stops, and how many files lose their unsaved changes, each count with its plural
// form and the lists joined in the current UI language. No Qt here.

#include <cstdint>
#include <optional>
#include <string>

namespace korvane::update {

struct RestartCounts {
  std::uint64_t remote_terminals = 0;  // connected
  std::uint64_t sftp_tabs = 0;         // connected
  std::uint64_t local_terminals = 0;   // their shell runs
  std::uint64_t transfers = 0;         // SFTP tabs with an unfinished transfer
  std::uint64_t forwards = 0;          // starting or running
  std::uint64_t unsaved_files = 0;
};

// None when the restart closes, stops and loses nothing.
std::optional<std::string> restart_note(const RestartCounts& counts);

}  // namespace korvane::update

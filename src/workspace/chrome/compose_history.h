#pragma once

// The compose pane's sent commands: kept in "compose-history.json" in the data folder
// (at most 500, oldest first), walked with Up and Down, with the unsent text the user left
// at each position kept until the next send.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::workspace {

inline constexpr std::size_t kComposeHistoryLimit = 500;

struct ComposeHistory {
  std::vector<std::string> commands;
  std::optional<std::filesystem::path> path;  // none: kept in memory only
  // Unsent texts by position; the entry at commands.size() is the new command's.
  std::map<std::size_t, std::string> edits;
  std::size_t position = 0;  // commands.size(): the new-command slot
};

// The commands of a history file; anything but {"commands": [strings]} (other keys
// allowed) gives none.
std::vector<std::string> parse_compose_history(std::string_view text);
std::string serialize_compose_history(const std::vector<std::string>& commands);

// The history of "compose-history.json" in `data_dir`, its newest 500; a missing or
// unreadable file gives an empty one.
ComposeHistory load_compose_history(const std::filesystem::path& data_dir);

// After a send: forgets the edits, appends `text` unless it is blank, starts with a space
// or repeats the newest entry, saves, and moves to the new-command slot. True when added.
bool record_compose_command(ComposeHistory& history, std::string_view text);

// Keeps `current` as the edit of the old position (unless it equals that entry), moves
// to `to` and gives the text to show there.
std::string history_move_to(ComposeHistory& history, std::size_t to, std::string_view current);

}  // namespace korvane::workspace

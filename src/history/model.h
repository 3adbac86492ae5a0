#pragma once

// What the history tool knows of one terminal's host: the commands of its history file,
// newest first with their run counts, or why there is nothing new to show; the search
// over them and the texts of a row.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::history {

enum class HistoryShell : std::uint8_t { Bash, Zsh, Fish };
std::string_view shell_name(HistoryShell shell);

struct HistoryCandidate {
  HistoryShell shell = HistoryShell::Bash;
  std::string path;  // "~/..." or absolute, as the host record stores a choice
  bool operator==(const HistoryCandidate&) const = default;
};

struct HistoryEntry {
  std::string command;                // as read; the lines of a multi-line command joined by LF
  std::string lower;                  // the command lower-cased, for the search
  std::optional<std::uint64_t> time;  // of the newest run, when it carried one
  std::uint64_t runs = 1;
};

struct HistorySnapshot {
  std::string file;
  std::vector<HistoryCandidate> candidates;
  std::vector<HistoryEntry> entries;  // newest first
  bool truncated = false;             // only the file's end was read
  HistoryShell shell = HistoryShell::Bash;
};

namespace history_problem {
struct NotConnected {
  bool operator==(const NotConnected&) const = default;
};
struct Missing {
  bool operator==(const Missing&) const = default;
};
struct Unsupported {
  bool operator==(const Unsupported&) const = default;
};
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};
}  // namespace history_problem
using HistoryProblem = std::variant<history_problem::NotConnected, history_problem::Missing,
                                    history_problem::Unsupported, history_problem::Failed>;

struct TerminalHistory {
  std::optional<HistoryProblem> problem;
  std::shared_ptr<const HistorySnapshot> snapshot;
};

// The positions of the entries whose command holds every word of `query` (split at white
// space, any case, any order); all of them for a query without words.
std::vector<std::size_t> match_entries(const HistorySnapshot& snapshot, std::string_view query);

// The command on one line: each LF shown as " ↵ ".
std::string shown_command(std::string_view command);
// "Just now", "3 minutes ago", ... up to 30 days, then the local date; `now` and `time`
// in seconds since 1970.
std::string age_text(std::int64_t now, std::uint64_t time);
std::string runs_text(std::uint64_t runs);
// The row's second line: the age (when known) and the run count.
std::string meta_text(const HistoryEntry& entry, std::int64_t now);

}  // namespace korvane::history

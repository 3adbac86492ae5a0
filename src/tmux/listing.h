#pragma once

// The tmux probe (one `sh -c` script: tmux's version, the terminals of this SSH
// connection's shells, the attached clients and the sessions) and its reply as a listing
// of the host's sessions with the one the terminal is in, or the reason there is none.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "terminal/remote_exec.h"

namespace korvane::tmux {

// Ahead of every tmux command: tmux installed outside the system's path.
inline constexpr std::string_view kTmuxPathPrefix = "export PATH=$PATH:/usr/local/bin:/opt/homebrew/bin; ";

struct TmuxSession {
  std::string id;  // "$" and digits
  std::uint32_t attached = 0;
  std::uint32_t windows = 0;
  std::string name;
  std::string path;
  bool operator==(const TmuxSession&) const = default;
};

struct TmuxListing {
  std::string version;
  std::vector<TmuxSession> sessions;
  std::optional<std::string> terminal_tty;     // "/dev/pts/3"
  std::optional<std::string> current_session;  // the id of the terminal's own session
  bool operator==(const TmuxListing&) const = default;
};

namespace tmux_problem {
struct NotConnected {
  bool operator==(const NotConnected&) const = default;
};
struct Missing {
  bool operator==(const Missing&) const = default;
};
struct Unsupported {
  bool operator==(const Unsupported&) const = default;
};
struct Unlisted {
  std::string message;
  bool operator==(const Unlisted&) const = default;
};
struct ReadFailed {
  std::string message;
  bool operator==(const ReadFailed&) const = default;
};
}  // namespace tmux_problem
using TmuxProblem = std::variant<tmux_problem::NotConnected, tmux_problem::Missing, tmux_problem::Unsupported,
                                 tmux_problem::Unlisted, tmux_problem::ReadFailed>;

using TmuxVerdict = std::variant<TmuxListing, TmuxProblem>;

struct TmuxTerminalState {
  std::optional<TmuxProblem> problem;
  std::shared_ptr<const TmuxListing> listing;  // kept beside a later problem, except Missing
};

std::string tmux_probe_command();
TmuxVerdict classify_tmux_reply(const terminal::ExecOutcome& outcome);
void store_tmux_verdict(TmuxTerminalState& state, TmuxVerdict verdict);
std::optional<TmuxSession> parse_tmux_session_line(std::string_view line);

}  // namespace korvane::tmux

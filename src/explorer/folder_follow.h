#pragma once

// Folder following: the Files tool of a remote terminal goes to the folder that the
// terminal's shell reports (OSC 7). A shell reports only when its start-up file sets it
// up, so once per connection a probe on the terminal's own connection finds that file
// and whether it already does; when not, the user may have a hook appended to it. Here:
// the two commands, the readers of their answers and what one terminal tab knows of its
// probe. One thread: the owner's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvane::explorer {

// Written around the hook and looked for by the probe and the set-up.
inline constexpr std::string_view kFollowMarker = "Korvane directory follow";

// What the set-up can do for a shell: None when there is nothing to set up (reporting is
// there already, or the shell or its file is not one it handles).
enum class FollowShell : std::uint8_t { None, Bash, Zsh };
enum class StartupFile : std::uint8_t { Bashrc, BashProfile, BashLogin, Zshrc };

std::string_view startup_file_name(StartupFile file);   // ".bashrc"
std::string_view follow_shell_name(FollowShell shell);  // "bash", "zsh", ""

struct FollowAnswer {
  std::string host;  // the host's node name, never empty
  FollowShell shell = FollowShell::None;
  std::optional<StartupFile> file;
  bool operator==(const FollowAnswer&) const = default;
};

// The probe: one command line for the terminal's connection.
std::string follow_probe_command();
// None when the answer lacks a host, or its shell or configured line.
std::optional<FollowAnswer> parse_follow_probe(std::string_view output);
// Appends the hook for `shell` (Bash or Zsh) to `file` in $HOME unless the file holds the
// marker already; prints "@@installed" when done, and its errors.
std::string follow_install_script(FollowShell shell, StartupFile file);

// Host names as OSC 7 and uname -n give them: equal but for the case of ASCII letters.
bool same_follow_host(std::string_view a, std::string_view b);

namespace follow_probe {
struct Probing {
  bool operator==(const Probing&) const = default;
};
struct Unavailable {
  bool operator==(const Unavailable&) const = default;
};
}  // namespace follow_probe
using FollowProbe = std::variant<follow_probe::Probing, follow_probe::Unavailable, FollowAnswer>;

// One terminal tab's probe, for the connection (the engine's generation) it was sent on.
struct FollowLink {
  FollowProbe probe = follow_probe::Probing{};
  std::uint64_t generation = 0;
  bool asked = false;  // the set-up was offered on this connection

  const FollowAnswer* answer() const { return std::get_if<FollowAnswer>(&probe); }
  // Answered with something to set up.
  bool can_set_up() const { return answer() && answer()->shell != FollowShell::None; }
};

// Whether a report of the shell's folder is the terminal's host's: a report without a
// host counts as the host's; one with a host is believed only once the probe named the
// host and the names match.
bool report_is_of_host(const std::optional<std::string>& reported_host, const FollowLink* link);

// What the offer of the set-up is decided on, beside the switch and the tool shown.
struct OfferFacts {
  const FollowLink* link = nullptr;  // the current connection's, or none
  bool location_reported = false;
  std::optional<std::string> reported_host;
  bool connected = false;
};
// The set-up is offered once per connection, only when the probe found something to set
// up and the shell does not already report its folder for this host.
bool follow_offer_wanted(const OfferFacts& facts);

}  // namespace korvane::explorer

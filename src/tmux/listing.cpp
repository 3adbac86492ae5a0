/*
 * Asks a host about its tmux sessions with one script and turns the printed reply into a listing
 * or a problem. The script's "@@" lines cut the reply into sections, which split_probe collects.
 * classify_tmux_reply then rules out failures in order, from no answer at all to a failed
 * list-sessions, before it parses session lines and lets listing_of add the version, the
 * terminal's tty and its session. store_tmux_verdict merges the result into a state where an older
 * listing can outlive a later problem.
 */
#include "tmux/listing.h"

#include <array>
#include <charconv>

#include "base/unicode.h"
#include "terminal/translate.h"
#include "tool_panel/script_format.h"

namespace korvane::tmux {
namespace {

// list-sessions also fails when no server runs; output with one of these phrases counts as a host
// with no sessions, not as a problem.
constexpr std::array<std::string_view, 3> kNoServerPhrases = {"no server running", "error connecting to",
                                                              "failed to connect to server"};

// Climbs from the script's own process through its parents to one named like sshd or dropbear,
// then prints the ttys of that process's children, which include the shells of the same
// connection. If the climb ends at process 1 or finds no parent, the tty section stays empty. The
// path comes last in the session format because it may hold colons. The final quote closes the one
// opened in tmux_probe_command.
constexpr std::string_view kProbeScript =
    "if command -v tmux >/dev/null 2>&1; then echo @@version; tmux -V 2>&1; p=$$; while test \"$p\" -gt 1 "
    "2>/dev/null; do case $(ps -o comm= -p \"$p\" 2>/dev/null) in *sshd*|*dropbear*) break;; esac; p=$(ps -o ppid= "
    "-p \"$p\" 2>/dev/null | tr -d \" \"); done; echo @@tty; if test \"$p\" -gt 1 2>/dev/null; then ps -e -o ppid= "
    "-o tty= 2>/dev/null | while read q t; do if test \"$q\" = \"$p\"; then case $t in \"?\"*|-|\"\") ;; *) echo "
    "\"$t\";; esac; fi; done; fi; echo @@clients; tmux -u list-clients -F \"#{client_tty} #{session_id}\" "
    "2>/dev/null; echo @@sessions; tmux -u list-sessions -F "
    "\"#{session_id}:#{session_attached}:#{session_windows}:#{session_name}:#{session_path}\" 2>&1; echo \"@@status "
    "$?\"; else echo @@missing; fi'";

struct ProbeSections {
  tool_panel::ScriptSections sections;
  std::optional<std::int32_t> status;
};

template <class Int>
std::optional<Int> decimal(std::string_view text) {
  // from_chars takes no leading plus, so one is removed first and a second sign is refused: "+2"
  // gives 2, while "+" and "+-1" give none. Overflow and trailing text give none as well.
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || (text.front() == '-' && (plus || std::is_unsigned_v<Int>)))
    return std::nullopt;
  Int value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "@@status N" ends the section it stands in; other "@@name" lines open or go on with one.
ProbeSections split_probe(std::string_view text) {
  ProbeSections out;
  std::vector<std::string>* current = nullptr;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    std::string_view line = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    at = lf == std::string_view::npos ? text.size() : lf + 1;
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Must come before the general "@@" test, or the status would open a section named "status".
    // An unreadable number leaves out.status empty.
    if (line.starts_with("@@status")) {
      out.status = decimal<std::int32_t>(base::trim_unicode_white(line.substr(8)));
      current = nullptr;
    } else if (line.starts_with("@@")) {
      // Creates the section even if no line follows, which is how a bare "@@missing" is noticed.
      // Text before the first marker belongs to no section and is dropped.
      current = &out.sections[std::string(base::trim_unicode_white(line.substr(2)))];
    } else if (current) {
      current->emplace_back(line);
    }
  }
  return out;
}

const std::vector<std::string>* section(const ProbeSections& probe, std::string_view name) {
  const auto found = probe.sections.find(std::string(name));
  return found == probe.sections.end() ? nullptr : &found->second;
}

std::optional<std::string> client_session(const std::vector<std::string>* clients, std::string_view tty) {
  if (!clients) return std::nullopt;
  for (const auto& raw : *clients) {
    const std::string_view line = base::trim_unicode_white(raw);
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) continue;
    // The whole first word is compared, so "/dev/pts/30 $4" does not match "/dev/pts/3".
    if (line.substr(0, blank) == tty) return std::string(base::trim_unicode_white(line.substr(blank + 1)));
  }
  return std::nullopt;
}

TmuxVerdict listing_of(const ProbeSections& probe, std::vector<TmuxSession> sessions) {
  TmuxListing listing;
  listing.sessions = std::move(sessions);
  // ps prints "pts/3" but tmux names clients "/dev/pts/3"; the prefix makes the two comparable.
  if (auto tty = tool_panel::first_section_line(probe.sections, "tty"))
    listing.terminal_tty = std::string(base::trim_unicode_white("/dev/" + *tty));
  if (listing.terminal_tty) listing.current_session = client_session(section(probe, "clients"), *listing.terminal_tty);
  listing.version = tool_panel::first_section_line(probe.sections, "version").value_or("tmux");
  return listing;
}

}  // namespace

std::string tmux_probe_command() {
  return "sh -c '" + std::string(kTmuxPathPrefix) + std::string(kProbeScript);
}

std::optional<TmuxSession> parse_tmux_session_line(std::string_view line) {
  std::array<std::string_view, 5> fields{};
  std::size_t count = 0;
  // Cuts at the first four colons at most, so the rest stays whole: "$2:1:3:work:/home/u/a:b" ends
  // with the path "/home/u/a:b". A line with three colons has four fields and gets an empty path.
  while (count < 4) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) break;
    fields[count++] = line.substr(0, colon);
    line.remove_prefix(colon + 1);
  }
  fields[count++] = line;
  const std::string_view id = fields[0];
  if (id.size() < 2 || id.front() != '$') return std::nullopt;
  for (char c : id.substr(1))
    if (c < '0' || c > '9') return std::nullopt;
  if (count < 4) return std::nullopt;
  const auto attached = decimal<std::uint32_t>(base::trim_unicode_white(fields[1]));
  const auto windows = decimal<std::uint32_t>(base::trim_unicode_white(fields[2]));
  if (!attached || !windows) return std::nullopt;
  return TmuxSession{std::string(id), *attached, *windows, std::string(fields[3]),
                     count == 5 ? std::string(fields[4]) : std::string()};
}

TmuxVerdict classify_tmux_reply(const terminal::ExecOutcome& outcome) {
  if (std::holds_alternative<terminal::exec_outcome::NoAnswer>(outcome)) return tmux_problem::NotConnected{};
  if (const auto* error = std::get_if<terminal::exec_outcome::Error>(&outcome))
    return tmux_problem::ReadFailed{error->text};
  const ProbeSections probe = split_probe(std::get<terminal::exec_outcome::Output>(outcome).text);
  // No marker at all means the script did not run as written, for instance because the host
  // answered "Unknown command: sh".
  if (probe.sections.empty()) return tmux_problem::Unsupported{};
  if (section(probe, "missing")) return tmux_problem::Missing{};
  const auto* lines = section(probe, "sessions");
  if (!lines || !probe.status) return tmux_problem::Unsupported{};
  if (*probe.status != 0) {
    std::string joined;
    for (const auto& line : *lines) joined += line + "\n";
    for (auto phrase : kNoServerPhrases)
      if (joined.find(phrase) != std::string::npos) return listing_of(probe, {});
    if (auto first = tool_panel::first_section_line(probe.sections, "sessions")) return tmux_problem::Unlisted{*first};
    return tmux_problem::Unlisted{terminal::tr("tmux.error.status", {{"status", std::to_string(*probe.status)}})};
  }
  std::vector<TmuxSession> sessions;
  // Lines that don't parse, such as a warning mixed in by 2>&1, are skipped without losing the
  // sessions around them.
  for (const auto& line : *lines)
    if (auto session = parse_tmux_session_line(line)) sessions.push_back(std::move(*session));
  return listing_of(probe, std::move(sessions));
}

void store_tmux_verdict(TmuxTerminalState& state, TmuxVerdict verdict) {
  if (auto* listing = std::get_if<TmuxListing>(&verdict)) {
    // A new object replaces the old one, so whoever still holds the earlier pointer keeps an
    // unchanged listing.
    state.listing = std::make_shared<const TmuxListing>(std::move(*listing));
    state.problem.reset();
    return;
  }
  auto& problem = std::get<TmuxProblem>(verdict);
  // Without tmux an old listing has no meaning; after the other problems it stays available.
  if (std::holds_alternative<tmux_problem::Missing>(problem)) state.listing.reset();
  state.problem = std::move(problem);
}

}  // namespace korvane::tmux

/*
 * Builds the shell script that finds and prints a history file on the host, and turns its output
 * into a snapshot. The script prints marker lines, each followed by its value, and puts the raw
 * end of the file last. read_history_output splits the reply at that point, reads the values,
 * hands the raw bytes to the reader of the named shell and merges repeats. file_history_reply then
 * decides what the record keeps of the older state. Script and parser share the marker names, so
 * they must change together.
 */
#include "history/reading.h"

#include <charconv>
#include <unordered_map>

#include "base/unicode.h"
#include "sync/record_data.h"

namespace korvane::history {
namespace {

// The lines of `text`: pieces between LFs, a CR before an LF removed, no empty line after
// a final LF.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  // The callback returns false to stop early. After a final LF, `at` equals the size and the loop
  // ends, so "a\r\nb\n" gives "a" and "b". Empty text calls nothing.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    std::string_view line = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    // A last piece without LF keeps its CR.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!f(line)) return;
    if (lf == std::string_view::npos) return;
    at = lf + 1;
  }
}

// One or more digits, nothing else, within 64 bits.
std::optional<std::uint64_t> digits_value(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses trailing characters, as in "12a", and numbers beyond 64 bits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  return value;
}

std::optional<std::uint64_t> size_value(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return digits_value(text);
}

std::optional<HistoryShell> shell_of(std::string_view name) {
  if (name == "bash") return HistoryShell::Bash;
  if (name == "zsh") return HistoryShell::Zsh;
  if (name == "fish") return HistoryShell::Fish;
  return std::nullopt;
}

std::string wanted_expression(const std::optional<std::string>& wanted) {
  // The path becomes part of the script's text, so one that is_valid_history_file refuses is left
  // out. `w` is then empty and matches no file.
  if (!wanted || !sync::is_valid_history_file(*wanted)) return {};
  // The shell does not expand a tilde inside double quotes, so "~/x" is written as "$HOME/x" and
  // expanded on the host.
  if (wanted->starts_with("~/")) return "\"$HOME/" + wanted->substr(2) + "\"";
  return "\"" + *wanted + "\"";
}

bool has_line(std::string_view text, std::string_view wanted) {
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    found = base::trim_unicode_white(line) == wanted;
    return !found;
  });
  return found;
}

std::vector<HistoryCandidate> found_candidates(std::string_view head, const std::optional<std::string>& home) {
  std::vector<HistoryCandidate> out;
  bool in_found = false;
  for_each_line(head, [&](std::string_view line) {
    // Candidates stand between "@@found" and the next line starting with "@@". Lines that do not
    // parse are passed over.
    if (!in_found) {
      in_found = base::trim_unicode_white(line) == "@@found";
      return true;
    }
    if (line.starts_with("@@")) return false;
    if (auto candidate = parse_found_line(line, home)) out.push_back(std::move(*candidate));
    return true;
  });
  return out;
}

// Drops the first, partial line of a tail cut from a longer file; a zsh record goes on
// over lines that end in a backslash.
std::string_view drop_partial_line(std::string_view bytes, HistoryShell shell) {
  for (;;) {
    const std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) return {};
    // For zsh a backslash before the LF means the next line still belongs to the cut record and
    // has to go as well: from "cho a\", "b", "ls" only "ls" is left. Keeping "b" would list half a
    // command.
    const bool continued = shell == HistoryShell::Zsh && lf > 0 && bytes[lf - 1] == '\\';
    bytes.remove_prefix(lf + 1);
    if (!continued) return bytes;
  }
}

std::string unmetafy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // zsh writes certain bytes as 0x83 followed by the byte XOR 0x20, so 0x83 0xB7 becomes 0x97. A
    // 0x83 at the very end has no partner and is dropped.
    if (static_cast<unsigned char>(bytes[i]) == 0x83) {
      if (++i < bytes.size()) out.push_back(static_cast<char>(bytes[i] ^ 0x20));
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

// ": <start>:<elapsed>;<command>"; the start time and the command.
std::optional<RawEntry> extended_zsh_record(std::string_view record) {
  if (!record.starts_with(": ")) return std::nullopt;
  const std::string_view rest = record.substr(2);
  // The first semicolon ends the header, later ones belong to the command: ": 100:0;ls; pwd" gives
  // 100 and "ls; pwd".
  const std::size_t semicolon = rest.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  const std::string_view header = rest.substr(0, semicolon);
  const std::size_t colon = header.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto start = digits_value(header.substr(0, colon));
  // Both numbers must parse. A plain command such as ": foo; bar" fails here and is kept whole by
  // read_zsh.
  if (!start || !digits_value(header.substr(colon + 1))) return std::nullopt;
  return RawEntry{std::string(rest.substr(semicolon + 1)), start};
}

std::string fish_unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass from left to right keeps an escaped backslash apart from a following n: two
  // backslashes and "n" give one backslash and "n", not an LF. Unknown escapes and a final
  // backslash stay as they are.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
    } else if (text[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
    } else if (text[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back('\\');
    }
  }
  return out;
}

std::vector<RawEntry> read_history_bytes(std::string_view bytes, HistoryShell shell) {
  switch (shell) {
    case HistoryShell::Bash: return read_bash(bytes);
    case HistoryShell::Zsh: return read_zsh(bytes);
    case HistoryShell::Fish: return read_fish(bytes);
  }
  return {};
}

}  // namespace

std::string history_probe_command(const std::optional<std::string>& wanted) {
  // Run through sh because a login shell such as fish would not parse this syntax. The script
  // stands in single quotes, so nothing put into it may contain one. It picks the wanted file if
  // found, else the first one of the login shell, else the most recently changed. The wanted path
  // is compared as text with the paths tried, so it can only choose among them. "@@history" has to
  // come last, since everything after it is file content.
  return "sh -c 'w=" + wanted_expression(wanted) +
         "; f=; s=; l=; k=; n=; m=; echo @@found; for t in bash zsh fish; do case $t in bash) set -- "
         "\"$HOME/.bash_history\";; zsh) z=${ZDOTDIR:-$HOME}; set -- \"$z/.zsh_history\" \"$z/.zhistory\" "
         "\"$z/.histfile\";; *) set -- \"${XDG_DATA_HOME:-$HOME/.local/share}/fish/fish_history\";; esac; for c in "
         "\"$@\"; do if test -f \"$c\" && test -r \"$c\"; then echo \"$t $c\"; if test \"$c\" = \"$w\"; then f=$c; "
         "s=$t; fi; if test -z \"$l\" && test \"$t\" = \"${SHELL##*/}\"; then l=$c; k=$t; fi; if test -z \"$n\" || "
         "test -n \"$(find \"$c\" -newer \"$n\")\"; then n=$c; m=$t; fi; fi; done; done; if test -z \"$f\"; then "
         "f=$l; s=$k; fi; if test -z \"$f\"; then f=$n; s=$m; fi; if test -n \"$f\"; then echo @@shell; echo "
         "\"$s\"; echo @@home; echo \"$HOME\"; echo @@file; echo \"$f\"; echo @@size; wc -c < \"$f\"; echo "
         "@@history; tail -c " +
         std::to_string(kHistoryTailBytes) + " \"$f\"; else echo @@missing; fi'";
}

std::optional<std::string> line_after_marker(std::string_view text, std::string_view marker) {
  std::optional<std::string> out;
  bool matched = false;
  for_each_line(text, [&](std::string_view line) {
    if (matched) {
      // Trimming also removes the blanks that some versions of wc put before the number. If no
      // line follows the marker, the result stays empty, just as for a missing marker.
      out = std::string(base::trim_unicode_white(line));
      return false;
    }
    matched = base::trim_unicode_white(line) == marker;
    return true;
  });
  return out;
}

std::string display_path(std::string_view path, const std::optional<std::string>& home) {
  if (!home || home->empty()) return std::string(path);
  std::string_view root = *home;
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  // The character after the home must be a slash: with home "/home/u", "/home/u/x" becomes "~/x"
  // while "/home/u2/x" stays whole. The home directory itself is not shortened either.
  if (!path.starts_with(root) || path.size() <= root.size() || path[root.size()] != '/') return std::string(path);
  std::string_view rest = path.substr(root.size());
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return "~/" + std::string(rest);
}

std::optional<HistoryCandidate> parse_found_line(std::string_view line, const std::optional<std::string>& home) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const auto shell = shell_of(line.substr(0, blank));
  if (!shell) return std::nullopt;
  // Only the first blank separates, so a path may contain more. Validity is tested on the
  // shortened form, the one stored in the candidate.
  std::string path = display_path(line.substr(blank + 1), home);
  if (!sync::is_valid_history_file(path)) return std::nullopt;
  return HistoryCandidate{*shell, std::move(path)};
}

std::vector<RawEntry> read_bash(std::string_view bytes) {
  const std::string text = base::utf8_lossy(bytes);
  std::vector<RawEntry> out;
  // The time of a "#100" line, held for the command that follows. Of two such lines in a row the
  // later one counts.
  std::optional<std::uint64_t> pending;
  bool may_continue = false;
  for_each_line(text, [&](std::string_view line) {
    if (line.size() > 1 && line.front() == '#')
      if (auto time = digits_value(line.substr(1))) {
        pending = time;
        return true;
      }
    if (base::is_blank(line)) return true;
    // Only a file with times shows where a command ends: "#100", "a", "b", "#200", "c" gives
    // "a\nb" at 100 and "c" at 200. Without times each line is a command of its own.
    if (!out.empty() && may_continue && !pending) {
      out.back().command += '\n';
      out.back().command += line;
    } else {
      out.push_back({std::string(line), pending});
      may_continue = pending.has_value();
    }
    pending.reset();
    return true;
  });
  return out;
}

std::vector<RawEntry> read_zsh(std::string_view bytes) {
  // The zsh encoding has to be undone first. Its byte pairs are not valid UTF-8, and the lossy
  // conversion would replace them.
  const std::string text = base::utf8_lossy(unmetafy(bytes));
  std::vector<RawEntry> out;
  std::string record;
  bool open = false;  // `record` goes on over the next line
  auto finish = [&] {
    open = false;
    if (record.empty()) return;
    RawEntry entry;
    if (auto extended = extended_zsh_record(record))
      entry = std::move(*extended);
    else
      entry = {record, std::nullopt};
    // A record with a header but no command, like ": 5:0;", is dropped here.
    if (!base::is_blank(entry.command)) out.push_back(std::move(entry));
    record.clear();
  };
  for_each_line(text, [&](std::string_view line) {
    if (!open) record.clear();
    record += line;
    if (!record.empty() && record.back() == '\\') {
      // The backslash stands for a line break in the command: "echo a\" followed by "b" becomes
      // "echo a\nb".
      record.back() = '\n';
      open = true;
    } else {
      finish();
    }
    return true;
  });
  // The text may end right after a continued line; what was collected so far still counts as a
  // command.
  if (open) finish();
  return out;
}

std::vector<RawEntry> read_fish(std::string_view bytes) {
  const std::string text = base::utf8_lossy(bytes);
  std::vector<RawEntry> out;
  for_each_line(text, [&](std::string_view line) {
    if (line.starts_with("- cmd: ")) {
      out.push_back({fish_unescape(line.substr(7)), std::nullopt});
    } else if (line.starts_with("  when: ") && !out.empty()) {
      // The time belongs to the command read last. A value that is not a plain number leaves it
      // without one.
      out.back().time = digits_value(base::trim_unicode_white(line.substr(8)));
    }
    return true;
  });
  // Done only after the loop: if a blank command were skipped on reading, its "when" line would
  // overwrite the time of the command before it.
  std::erase_if(out, [](const RawEntry& e) { return base::is_blank(e.command); });
  return out;
}

std::vector<HistoryEntry> collapse_repeats(std::vector<RawEntry> raw) {
  std::vector<HistoryEntry> out;
  std::unordered_map<std::string_view, std::size_t> seen;
  seen.reserve(raw.size());
  // The map's keys point into `raw`, which stays put while it lives.
  for (auto it = raw.rbegin(); it != raw.rend(); ++it) {
    // The readers deliver oldest first, so walking backwards meets the newest run first, and that
    // run sets position and time. Older ones only add to the count: "one", "two", "one" gives
    // "one" with 2 runs, then "two".
    const auto [at, fresh] = seen.try_emplace(it->command, out.size());
    if (!fresh) {
      ++out[at->second].runs;
      continue;
    }
    HistoryEntry entry;
    entry.lower = base::unicode_lower(it->command);
    // Copied, not moved: the map's key is a view into this very string.
    entry.command = it->command;
    entry.time = it->time;
    out.push_back(std::move(entry));
  }
  return out;
}

HistoryRead read_history_output(const terminal::ExecOutput& reply) {
  const std::string_view output = reply.bytes;
  constexpr std::string_view kMarker = "@@history\n";
  std::string_view head_bytes = output;
  std::string_view history_bytes;
  // The marker counts only at the start of a line. The first one is taken, so the same text inside
  // the history does no harm.
  if (const std::size_t at = output.find(kMarker);
      at != std::string_view::npos && (at == 0 || output[at - 1] == '\n')) {
    head_bytes = output.substr(0, at);
    history_bytes = output.substr(at + kMarker.size());
  }
  // Only the head is converted. The history stays raw, because read_zsh needs the bytes as the
  // shell wrote them.
  const std::string head = base::utf8_lossy(head_bytes);
  const auto size = line_after_marker(head, "@@size");
  // A size is printed only when a file was chosen. Without it, "@@missing" tells a host with no
  // history file from one where the script did not work.
  if (!size) {
    if (has_line(head, "@@missing")) return history_problem::Missing{};
    return history_problem::Unsupported{};
  }
  const auto shell_line = line_after_marker(head, "@@shell");
  const auto shell = shell_line ? shell_of(*shell_line) : std::nullopt;
  if (!shell) return history_problem::Unsupported{};
  const auto home = line_after_marker(head, "@@home");
  auto snapshot = std::make_shared<HistorySnapshot>();
  snapshot->shell = *shell;
  snapshot->file = display_path(line_after_marker(head, "@@file").value_or(""), home);
  snapshot->candidates = found_candidates(head, home);
  const auto bytes = size_value(*size);
  // A file of exactly the limit came whole and keeps its first line. An unreadable size counts as
  // not truncated.
  snapshot->truncated = bytes && *bytes > kHistoryTailBytes;
  if (snapshot->truncated) history_bytes = drop_partial_line(history_bytes, *shell);
  snapshot->entries = collapse_repeats(read_history_bytes(history_bytes, *shell));
  return snapshot;
}

void file_history_reply(TerminalHistory& record, ParsedHistory parsed) {
  if (std::holds_alternative<terminal::exec_outcome::NoAnswer>(parsed)) {
    // The earlier snapshot stays, so the old rows can still be shown beside the problem. The error
    // case below does the same.
    record.problem = history_problem::NotConnected{};
    return;
  }
  if (auto* error = std::get_if<terminal::exec_outcome::Error>(&parsed)) {
    record.problem = history_problem::Failed{std::move(error->text)};
    return;
  }
  auto& read = std::get<HistoryRead>(parsed);
  if (auto* snapshot = std::get_if<std::shared_ptr<const HistorySnapshot>>(&read)) {
    record.snapshot = std::move(*snapshot);
    record.problem.reset();
    return;
  }
  if (std::holds_alternative<history_problem::Missing>(read)) {
    record.problem = history_problem::Missing{};
    // Here the host did answer that there is no file, so older entries no longer hold and are
    // dropped.
    record.snapshot.reset();
    return;
  }
  // The snapshot is left alone, as this reply says nothing about the file.
  record.problem = history_problem::Unsupported{};
}

}  // namespace korvane::history

/*
 * Builds the one shell command that reads a host's processes and parses what it prints. The output
 * is a series of sections opened by "@@name" lines, and process_script and parse_process_probe
 * must agree on those names and on the form of a process line: the uid, a space, then the text of
 * /proc/PID/stat. The command has an awk branch and a plain shell branch that print the same
 * sections, so a change to one belongs in the other and in the parser. A process line that does
 * not parse is dropped by itself, without failing the reading.
 */
#include "processes/script.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/unicode.h"
#include "terminal/remote_exec.h"
#include "terminal/shell_command.h"
#include "tool_panel/script_format.h"

namespace korvane::processes {
namespace {

// Kernel threads carry this flag (PF_KTHREAD); they are never listed.
constexpr std::uint64_t kKernelThread = 0x200000;

// The whole text must be a number that fits: "12x", "-1", an empty text and an overflow all give
// nothing. One leading plus is removed by hand because from_chars does not take it.
std::optional<std::uint64_t> read_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The signed twin of read_u64, for fields that can be negative, such as the nice value or the
// terminal's foreground group, which is -1 without a terminal.
std::optional<std::int64_t> read_i64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+')) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Only the number at the front of the section's first line counts: "500 100" under uptime gives
// 500.
std::optional<double> header_number(const tool_panel::ScriptSections& sections, std::string_view name) {
  const auto line = tool_panel::first_section_line(sections, name);
  return line ? tool_panel::parse_leading_number(*line) : std::nullopt;
}

bool is_ascii(std::string_view text) {
  // Without the cast, a platform whose char is signed would see bytes from 0x80 up as negative and
  // let them pass as ASCII.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The fields of a stat line are ASCII; other text takes the Unicode split.
std::vector<std::string_view> split_fields(std::string_view text) {
  if (!is_ascii(text)) return base::split_unicode_white(text);
  std::vector<std::string_view> fields;
  // Room for a long line at once: the shell branch sends the stat line whole, where awk stops
  // after 22 fields.
  fields.reserve(52);
  std::size_t pos = 0;
  // The range from tab to carriage return also covers newline, vertical tab and form feed.
  const auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (pos < text.size()) {
    while (pos < text.size() && white(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !white(text[pos])) ++pos;
    // White space at the end of the text leaves start equal to pos, and no empty field is added.
    // The fields are views into `text` and must not outlive it.
    if (pos > start) fields.push_back(text.substr(start, pos - start));
  }
  return fields;
}

// One awk writes the answer in a few large writes: a shell's `read` takes a byte per call
// and each `echo` leaves as a packet of its own. Kernel threads and the stat fields past
// the resident size, which the parser never reads, stay on the host. The per-process files
// are read by grep, which names each line's file and goes on past one it cannot read: a
// process that ends between the open and the read fails the read, and mawk's own getline
// ends the whole program there, which would hide every later process. The pids go in
// batches that keep grep's command well under the kernel's limit for one argument. The
// quotes around grep's pattern are made by sprintf: a backslash in the program would reach
// the login shell doubled, which fish reads as one.
constexpr std::string_view kProcessProgram =
    "BEGIN { print \"@@uptime\"; if ((getline l < \"/proc/uptime\") > 0) print l; print \"@@memory\"; "
    "while ((getline l < \"/proc/meminfo\") > 0) if (split(l, f) > 1 && f[1] == \"MemTotal:\") { print f[2]; break }; "
    "print \"@@clock\"; if (c != \"\") print c; print \"@@page\"; if (p != \"\") print p; print \"@@users\"; "
    "while ((getline l < \"/etc/passwd\") > 0) { split(l, f, \":\"); print f[3] \" \" f[1] }; print \"@@processes\"; "
    "m = 0; for (i = 1; i < ARGC; i++) { if (i > limit) { more = 1; break }; "
    "if (ARGV[i] ~ \"^/proc/[0-9]+$\") id[++m] = substr(ARGV[i], 7) }; "
    "dq = sprintf(\"%c\", 34); for (b = 1; b <= m; b += 1000) { "
    "q = \"cd /proc && exec grep -s -n -e \" dq \"^[0-9]\" dq \" -e ^Uid:\"; "
    "for (i = b; i <= m && i < b + 1000; i++) q = q \" \" id[i] \"/stat \" id[i] \"/status\"; "
    "while ((q | getline l) > 0) { x = index(l, \":\"); w = substr(l, 1, x - 1); l = substr(l, x + 1); "
    "x = index(l, \":\"); y = substr(l, 1, x - 1); l = substr(l, x + 1); x = index(w, \"/\"); v = substr(w, 1, x - 1); "
    "if (substr(w, x + 1) == \"stat\") { if (y == \"1\") st[v] = l } else if (l ~ /^Uid:/) { split(l, g); ud[v] = g[2] } }; "
    "close(q) }; "
    "for (i = 1; i <= m; i++) { v = id[i]; if (!(v in st)) continue; l = st[v]; if (match(l, /[)] [^)]*$/) == 0) continue; "
    "n = split(substr(l, RSTART + 2), f); if (int(f[7] / 2097152) % 2 == 1) continue; "
    "o = ud[v] \" \" substr(l, 1, RSTART); for (k = 1; k <= n && k <= 22; k++) o = o \" \" f[k]; print o }; "
    "if (more) print \"@@more\" }";

}  // namespace

// The limit counts the /proc directories met, kernel threads included, so a cut list can hold
// fewer processes than the limit. With a limit of 2, the third directory ends the loop and adds
// "@@more" in either branch.
std::string process_script(std::size_t limit) {
  const std::string most = std::to_string(limit);
  // LC_ALL=C makes awk and grep work on bytes whatever the host's language. The `exec` replaces
  // the shell with awk, so the shell branch that follows runs only where awk or grep is missing.
  std::string inner =
      "export LC_ALL=C; if test -r /proc/self/stat; then c=$(getconf CLK_TCK 2>/dev/null); "
      "p=$(getconf PAGESIZE 2>/dev/null); if command -v awk >/dev/null 2>&1 && command -v grep >/dev/null 2>&1; then "
      "exec awk -v c=\"$c\" -v p=\"$p\" "
      "-v limit=" +
      most + " " + terminal::shell_double_quote(kProcessProgram) + " /proc/[0-9]* 2>/dev/null; fi; ";
  // A host without awk: the same records, read by the shell alone.
  inner +=
      "echo @@uptime; read -r line < /proc/uptime; echo \"$line\"; echo @@memory; while read -r key value rest; do "
      "case $key in MemTotal:) echo \"$value\"; break;; esac; done < /proc/meminfo; echo @@clock; echo \"$c\"; "
      "echo @@page; echo \"$p\"; echo @@users; while IFS=: read -r name x uid rest; do echo \"$uid $name\"; done < "
      "/etc/passwd; echo @@processes; n=0; for d in /proc/[0-9]*; do n=$((n+1)); if test $n -gt " +
      most +
      "; then echo @@more; break; fi; read -r stat < $d/stat || continue; uid=; while read -r key value rest; do "
      "case $key in Uid:) uid=$value; break;; esac; done < $d/status; echo \"$uid $stat\"; done 2>/dev/null; ";
  // Belongs to the first test, for a readable /proc/self/stat. It prints no uptime section, which
  // is how the parser recognises such a host, and names the system instead.
  inner += "else echo @@unsupported; uname -s; fi";
  // The script is wrapped in single quotes so that the login shell, of whatever kind, hands it to
  // sh untouched. No part of `inner`, the awk program included, may therefore contain a single
  // quote.
  return "sh -c '" + inner + "'";
}

// Expects the bare state letter of the stat line; a code with suffixes, such as "Ss", would come
// out as Misc, and so does an unknown letter.
ProcessState process_state_from_code(std::string_view code) {
  if (code == "R") return ProcessState::Running;
  if (code == "S") return ProcessState::Sleeping;
  if (code == "D") return ProcessState::Uninterruptible;
  if (code == "T" || code == "t") return ProcessState::Stopped;
  if (code == "Z") return ProcessState::Zombie;
  if (code == "I") return ProcessState::Idle;
  return ProcessState::Misc;
}

// `n` is the field's number in the stat line counted from 1, while `fields` begins after the name,
// at field 3. Field 24, the resident size, is fields[21], the last of the 22 that awk sends.
// Testing n < 3 first keeps the unsigned subtraction from wrapping.
std::optional<std::uint64_t> stat_field_u64(const std::vector<std::string_view>& fields, std::size_t n) {
  if (n < 3 || n - 3 >= fields.size()) return std::nullopt;
  return read_u64(fields[n - 3]);
}

std::optional<std::int64_t> stat_field_i64(const std::vector<std::string_view>& fields, std::size_t n) {
  if (n < 3 || n - 3 >= fields.size()) return std::nullopt;
  return read_i64(fields[n - 3]);
}

// Splits the kernel's device number into major and minor. 34817 is 0x8801, major 136 and minor 1,
// so "pts/1"; major 137 with minor 5 is "pts/261", as each major holds 256. Under major 4, minor 1
// is "tty1" and minor 64 is "ttyS0". Other devices show as "major:minor", and zero means no
// terminal.
std::optional<std::string> terminal_name(std::int64_t tty_nr) {
  if (tty_nr == 0) return std::nullopt;
  const auto low = static_cast<std::uint32_t>(tty_nr);
  const std::uint32_t major = (low >> 8) & 0xfff;
  // The minor number lies in two pieces: bits 0 to 7, and bits 20 to 31, which the shift brings
  // down to sit right above them.
  const std::uint32_t minor = (low & 0xff) | ((low >> 12) & 0xfff00);
  if (major >= 136 && major <= 143) return "pts/" + std::to_string((major - 136) * 256 + minor);
  if (major == 4) return minor >= 64 ? "ttyS" + std::to_string(minor - 64) : "tty" + std::to_string(minor);
  return std::to_string(major) + ":" + std::to_string(minor);
}

// Takes a line such as "0 100 (bash) S 1 1 1 0 ..." and gives nothing for a kernel thread or when
// a needed field is missing or not a number. It never returns a half-filled entry.
std::optional<ProcessStat> parse_process_line(std::string_view line, const UserNames& users, std::uint64_t page_size) {
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  // Empty when the uid could not be read on the host: the line then starts with the space, and the
  // user stays unset below.
  const std::string_view uid = line.substr(0, space);
  const std::string_view rest = line.substr(space + 1);
  const auto open = rest.find(" (");
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view after_open = rest.substr(open + 2);
  // Searched from the end because a process name may itself contain ") ": "(a) b) S 1" gives the
  // name "a) b". The fields after the name hold no parentheses.
  const auto close = after_open.rfind(") ");
  if (close == std::string_view::npos) return std::nullopt;
  const auto fields = split_fields(after_open.substr(close + 2));
  // Seven fields reach just as far as field 9, the flags tested next.
  if (fields.size() < 7) return std::nullopt;
  const auto flags = stat_field_u64(fields, 9);
  // The awk branch has already left kernel threads out; the shell branch sends them, so they are
  // dropped here.
  if (!flags || (*flags & kKernelThread)) return std::nullopt;

  ProcessStat stat;
  std::string_view pid_text = base::trim_unicode_white(rest.substr(0, open));
  const auto pid = read_u64(pid_text);
  if (!pid || *pid > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  stat.pid = static_cast<std::uint32_t>(*pid);
  const auto pgrp = stat_field_i64(fields, 5), session = stat_field_i64(fields, 6), tty = stat_field_i64(fields, 7),
             tpgid = stat_field_i64(fields, 8), nice = stat_field_i64(fields, 19);
  const auto threads = stat_field_u64(fields, 20);
  if (!pgrp || !session || !tty || !tpgid || !nice || !threads) return std::nullopt;
  stat.nice = *nice;
  stat.threads = *threads;
  stat.state_code = std::string(fields[0]);
  // Builds the state the way ps writes it: a sleeping process with nice 5 that leads its session,
  // has 3 threads and is in the foreground becomes "SNsl+".
  if (*nice < 0) stat.state_code += '<';
  if (*nice > 0) stat.state_code += 'N';
  if (*session == static_cast<std::int64_t>(stat.pid)) stat.state_code += 's';
  if (*threads > 1) stat.state_code += 'l';
  // In the foreground means that the process's group is the one its terminal currently serves;
  // without a terminal there is no such group.
  if (*tty != 0 && *tpgid == *pgrp) stat.state_code += '+';
  // Uses the bare letter, not state_code, whose suffixes would not match.
  stat.state = process_state_from_code(fields[0]);
  if (!uid.empty()) stat.user = user_name_for_uid(users, uid);
  const auto start = stat_field_u64(fields, 22), utime = stat_field_u64(fields, 14), stime = stat_field_u64(fields, 15),
             rss = stat_field_u64(fields, 24), ppid = stat_field_u64(fields, 4);
  if (!start || !utime || !stime || !rss || !ppid) return std::nullopt;
  stat.terminal = terminal_name(*tty);
  const auto priority = stat_field_i64(fields, 18);
  const auto vsize = stat_field_u64(fields, 23);
  if (!priority || !vsize) return std::nullopt;
  stat.priority = *priority;
  stat.virtual_memory = *vsize;
  stat.start_ticks = *start;
  // User and system time together, still in clock ticks.
  stat.cpu_ticks = *utime + *stime;
  // The resident size comes in pages: 2 pages of 4096 bytes are 8192.
  stat.memory = *rss * page_size;
  stat.parent_pid = static_cast<std::uint32_t>(*ppid);
  // Kept as the host sent it; escaping is left to the code that shows it.
  stat.name = std::string(after_open.substr(0, close));
  return stat;
}

// Converting a NaN, a negative or a too large double to an integer is undefined in C++, so those
// are caught first. The bound is 2^64 itself because the largest 64-bit value has no exact double.
// Fractions are cut off: 1000.9 gives 1000.
std::uint64_t to_count(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// The uptime decides: without it the host counts as unsupported, with the system's name if one was
// printed. `cut` is the caller's word that the output is incomplete and marks the list as
// truncated just as "@@more" does.
std::variant<ProcessProbe, ProcessesUnsupported> parse_process_probe(std::string_view output, bool cut) {
  const auto sections = tool_panel::split_sections(output);
  const auto uptime = header_number(sections, "uptime");
  if (!uptime) return ProcessesUnsupported{tool_panel::first_section_line(sections, "unsupported")};
  ProcessProbe probe;
  probe.uptime = *uptime;
  const UserNames users = tool_panel::read_user_names(sections);
  const auto page = header_number(sections, "page");
  // A host that gives no page size is taken to use 4096 bytes.
  const std::uint64_t page_size = page ? to_count(*page) : 4096;
  // MemTotal is in units of 1024 bytes, so 1000 becomes 1024000. Without the line the total keeps
  // its default, as the clock rate does below.
  if (const auto memory = header_number(sections, "memory")) probe.memory_total = to_count(*memory) * 1024;
  if (const auto clock = header_number(sections, "clock")) probe.clock_ticks = to_count(*clock);
  if (const auto found = sections.find("processes"); found != sections.end()) {
    probe.stats.reserve(found->second.size());
    for (const auto& line : found->second)
      if (auto stat = parse_process_line(line, users, page_size)) probe.stats.push_back(std::move(*stat));
  }
  // The "more" section has no lines of its own; that it is there at all is the signal.
  probe.truncated = cut || sections.contains("more");
  return probe;
}

}  // namespace korvane::processes

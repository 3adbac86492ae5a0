/*
 * Names a server's operating system from what its shell prints. The caller runs os_probe_command,
 * feeds the output through append_capped and, once the command has ended, calls detect_remote_os,
 * which reads the text, empties it and sets the next stage. `uname` settles Unix systems, with
 * os-release refining Linux to a distribution; anything else leads to the Windows probe. The
 * detector's stage ties the calls together, so the command must be fetched again after each Next.
 */
#include "ssh/exec/os_detect.h"

#include <array>
#include <utility>
#include <vector>

#include "base/unicode.h"

namespace korvane::ssh {
namespace {

constexpr std::size_t kCap = 8192;

// Trimming also removes the '\r' of CRLF output. Text ending in a newline yields a final empty
// line, and empty text yields one empty line.
std::vector<std::string> trimmed_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto nl = text.find('\n', start);
    std::string_view line(text.data() + start, (nl == std::string::npos ? text.size() : nl) - start);
    lines.emplace_back(base::trim_unicode_white(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// A recognised ID wins wherever it stands, so ID_LIKE is only remembered until all lines are read.
// ID=linuxmint with ID_LIKE="ubuntu debian" gives "ubuntu", the first known word; with nothing
// known the answer is "linux".
std::string from_os_release(const std::vector<std::string>& lines) {
  std::optional<std::string> candidate;
  for (const auto& line : lines) {
    if (line.starts_with("ID=")) {
      if (auto name = match_os_name(strip_quotes(std::string_view(line).substr(3)))) return *name;
    } else if (line.starts_with("ID_LIKE=") && !candidate) {
      const std::string value = strip_quotes(std::string_view(line).substr(8));
      for (auto word : base::split_unicode_white(value)) {
        if (auto name = match_os_name(word)) {
          candidate = *name;
          break;
        }
      }
    }
  }
  return candidate.value_or("linux");
}

bool is_windows_version_line(std::string_view line) {
  static constexpr std::string_view prefix = "Microsoft Windows [";
  // The prefix is 19 characters long, so a longer line that ends in "]" keeps the length computed
  // next from going below zero.
  if (line.size() <= 19 || !line.starts_with(prefix) || !line.ends_with("]")) return false;
  auto inner = line.substr(prefix.size(), line.size() - prefix.size() - 1);
  auto words = base::split_unicode_white(inner);
  if (words.empty()) return false;
  std::string_view last = words.back();
  if (last.find('.') == std::string_view::npos) return false;
  std::size_t start = 0;
  // Going on at start == size makes the empty part after a trailing dot visible, so "10.0." is
  // refused.
  while (start <= last.size()) {
    auto dot = last.find('.', start);
    auto part = last.substr(start, dot == std::string_view::npos ? last.npos : dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

std::string_view os_probe_command(const OsDetector& detector) {
  switch (detector.stage) {
    case 0: return "uname -s; cat /etc/os-release 2>/dev/null";
    case 1: return "cmd.exe /d /c ver";
    default: return {};
  }
}

void append_capped(OsDetector& detector, std::string_view bytes) {
  if (detector.output.size() >= kCap) return;
  detector.output.append(bytes.substr(0, kCap - detector.output.size()));
}

// Matches whole names in exact case: "redhat" gives "rhel", but "Ubuntu" gives nothing.
std::optional<std::string> match_os_name(std::string_view text) {
  static const std::array<std::pair<std::string_view, std::string_view>, 19> table = {{
      {"rhel", "rhel"},         {"redhat", "rhel"},        {"arch", "arch"},
      {"sles", "suse"},         {"sled", "suse"},          {"suse", "suse"},
      {"opensuse", "suse"},     {"opensuse-leap", "suse"}, {"opensuse-tumbleweed", "suse"},
      {"kali", "kali"},         {"rocky", "rocky"},        {"ubuntu", "ubuntu"},
      {"debian", "debian"},     {"fedora", "fedora"},      {"centos", "centos"},
      {"alpine", "alpine"},     {"gentoo", "gentoo"},      {"manjaro", "manjaro"},
      {"raspbian", "raspbian"},
  }};
  if (text == "almalinux") return std::string("almalinux");
  for (const auto& [key, name] : table)
    if (key == text) return std::string(name);
  return std::nullopt;
}

// Removes runs of either quote, matched or not; blanks inside the quotes stay.
std::string strip_quotes(std::string_view text) {
  auto t = base::trim_unicode_white(text);
  while (!t.empty() && (t.front() == '"' || t.front() == '\'')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == '"' || t.back() == '\'')) t.remove_suffix(1);
  return std::string(t);
}

OsDetection detect_remote_os(OsDetector& detector) {
  // Lossy decoding, because the output may be in any encoding and the cap can cut a character in
  // two.
  const auto lines = trimmed_lines(base::utf8_lossy(detector.output));
  detector.output.clear();
  using K = OsDetection::Kind;
  switch (detector.stage) {
    case 0: {
      std::string first;
      for (const auto& l : lines) {
        if (!l.empty()) {
          first = l;
          break;
        }
      }
      // Set ahead of the returns below, all of which finish detection; an unknown first line puts
      // it back to 1.
      detector.stage = 2;
      if (first == "Linux") return {K::Found, from_os_release(lines)};
      if (first == "Darwin") return {K::Found, "macos"};
      if (first == "NetBSD") return {K::Found, "netbsd"};
      if (first == "FreeBSD") return {K::Found, "freebsd"};
      if (first == "OpenBSD") return {K::Found, "openbsd"};
      detector.stage = 1;
      return {K::Next, {}};
    }
    case 1:
      detector.stage = 2;
      for (const auto& l : lines)
        if (is_windows_version_line(l)) return {K::Found, "windows"};
      return {K::Unrecognised, {}};
    default: return {K::Unrecognised, {}};
  }
}

}  // namespace korvane::ssh

/*
 * Works out a server's operating system from what two probe commands print. The caller runs the
 * command os_probe_command gives, passes its output to append_capped and, once it ends, calls
 * detect_remote_os, which moves the stage on. The first probe settles Linux, with its
 * distribution, macOS and three BSDs; otherwise the second looks for a Windows version line.
 * OsDetector carries the state between calls, and its stage never goes back.
 */
#include "ssh/os_detect.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "ssh/text_util.h"
#include "ssh/utf8_lossy.h"

namespace korvane::ssh {
namespace {

// The views point into text, which must outlive them. A final newline yields one more, empty line.
std::vector<std::string_view> trimmed_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    lines.push_back(trim_unicode_white(text.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::optional<std::string_view> after(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  return line.substr(prefix.size());
}

// A known ID wins wherever it stands, so a match in ID_LIKE is only held back until the lines run
// out: ID_LIKE=debian followed by ID=raspbian gives raspbian. Without a known name the answer is
// plain linux.
std::string linux_distribution(const std::vector<std::string_view>& lines) {
  std::optional<std::string> candidate;
  for (auto line : lines) {
    if (auto id = after(line, "ID=")) {
      if (auto name = match_os_name(strip_quotes(*id))) return *name;
    } else if (auto like = after(line, "ID_LIKE="); like && !candidate) {
      for (auto word : split_white(strip_quotes(*like))) {
        if (auto name = match_os_name(word)) {
          candidate = std::move(name);
          break;
        }
      }
    }
  }
  return candidate.value_or("linux");
}

OsDetection found(std::string name) { return {OsDetection::Kind::Found, std::move(name)}; }

OsDetection first_stage(const std::vector<std::string_view>& lines) {
  std::string_view first;
  for (auto line : lines) {
    if (!line.empty()) {
      first = line;
      break;
    }
  }
  if (first == "Linux") return found(linux_distribution(lines));
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kUnames{
      {{"Darwin", "macos"}, {"NetBSD", "netbsd"}, {"FreeBSD", "freebsd"}, {"OpenBSD", "openbsd"}}};
  for (auto [uname, name] : kUnames)
    if (first == uname) return found(std::string(name));
  return {OsDetection::Kind::Next, {}};
}

// Needs at least one dot and digits in each part: 10.0.22631 passes, while 10 has no dot and 10.0.
// ends in an empty part.
bool is_version(std::string_view word) {
  if (word.find('.') == std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = word.find('.', start);
    auto part = word.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool is_windows_version_line(std::string_view line) {
  constexpr std::string_view prefix = "Microsoft Windows [";
  // The prefix is 19 bytes long, so a longer line that ends in ] has that bracket outside the
  // prefix, and the length computed below can't wrap.
  if (line.size() <= 19 || !line.starts_with(prefix) || !line.ends_with(']')) return false;
  auto words = split_white(line.substr(prefix.size(), line.size() - prefix.size() - 1));
  std::string_view last;
  for (auto w : words)
    if (!w.empty()) last = w;
  return is_version(last);
}

}  // namespace

std::optional<std::string_view> os_probe_command(const OsDetector& detector) {
  switch (detector.stage) {
    case 0: return "uname -s; cat /etc/os-release 2>/dev/null";
    case 1: return "cmd.exe /d /c ver";
    default: return std::nullopt;
  }
}

void append_capped(OsDetector& detector, std::string_view bytes) {
  // Taking the smaller of the two keeps the subtraction from wrapping; a full buffer gives room 0
  // and nothing is added.
  std::size_t room = kOsProbeOutputCap - std::min(kOsProbeOutputCap, detector.output.size());
  detector.output.append(bytes.substr(0, room));
}

OsDetection detect_remote_os(OsDetector& detector) {
  // The lines view this copy, not detector.output, which is why the buffer can be emptied before
  // they are read.
  std::string text = utf8_lossy(detector.output);
  detector.output.clear();
  auto lines = trimmed_lines(text);
  switch (detector.stage) {
    case 0: {
      auto result = first_stage(lines);
      // A name found here skips the Windows probe.
      detector.stage = result.kind == OsDetection::Kind::Next ? 1 : 2;
      return result;
    }
    case 1:
      detector.stage = 2;
      for (auto line : lines)
        if (is_windows_version_line(line)) return found("windows");
      return {};
    default: return {};
  }
}

std::optional<std::string> match_os_name(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kNames{{
      {"rhel", "rhel"},         {"redhat", "rhel"},         {"arch", "arch"},
      {"sles", "suse"},         {"sled", "suse"},           {"suse", "suse"},
      {"opensuse", "suse"},     {"opensuse-leap", "suse"},  {"opensuse-tumbleweed", "suse"},
      {"kali", "kali"},         {"rocky", "rocky"},         {"ubuntu", "ubuntu"},
      {"debian", "debian"},     {"fedora", "fedora"},       {"centos", "centos"},
      {"alpine", "alpine"},     {"gentoo", "gentoo"},       {"manjaro", "manjaro"},
      {"raspbian", "raspbian"}, {"almalinux", "almalinux"},
  }};
  for (auto [key, name] : kNames)
    if (text == key) return std::string(name);
  return std::nullopt;
}

// Blanks are trimmed only before the quotes go, so those inside the quotes stay.
std::string_view strip_quotes(std::string_view text) {
  text = trim_unicode_white(text);
  auto quote = [](char c) { return c == '"' || c == '\''; };
  while (!text.empty() && quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && quote(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace korvane::ssh

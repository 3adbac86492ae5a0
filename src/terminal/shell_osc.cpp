/*
 * Interprets an OSC sequence already split at its semicolons and adds what it reports to the
 * caller's notification list or directory slot. The first parameter selects the format; text that
 * itself contained semicolons is joined again. Folder reports from both formats end in
 * report_directory, and notifications in notify, so their acceptance rules are kept in one place.
 * Rejected input leaves both outputs as they were.
 */
#include "terminal/shell_osc.h"

#include "base/unicode.h"

namespace korvane::terminal {
namespace {

std::string join_from(const std::vector<std::string_view>& params, std::size_t first) {
  std::string out;
  for (std::size_t i = first; i < params.size(); ++i) {
    if (i > first) out.push_back(';');
    out.append(params[i]);
  }
  return out;
}

// True for empty text as well, so the caller tests for that separately.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes its byte; a "%" without two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Needs two more characters, so the "%" ending "100%" is copied as it is. Decoded bytes are
    // not scanned again: %2541 gives %41, not A.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(char(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// One rule for every report: an absolute UTF-8 path without control characters.
bool usable_path(std::string_view path) {
  if (path.empty() || path.front() != '/' || !base::is_valid_utf8(path)) return false;
  std::size_t pos = 0;
  while (pos < path.size()) {
    // Looks at characters, not bytes: 0x9b may be a valid continuation byte, but U+009B, encoded
    // as c2 9b, is a control character.
    char32_t c = base::next_char_lossy(path, pos);
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
  }
  return true;
}

void report_directory(std::string path, std::optional<std::string> host, std::optional<DirectoryReport>& slot) {
  // Writes to the slot only on success, so a bad report does not erase an earlier good one.
  if (usable_path(path)) slot = DirectoryReport{std::move(path), std::move(host)};
}

void notify(std::string body, std::optional<std::string> title, std::vector<ShellNotification>& out) {
  if (base::is_blank(body)) return;
  out.push_back({std::move(body), std::move(title)});
}

}  // namespace

// The pieces are views into data, which must outlive them. Empty pieces are kept: empty data gives
// one, and a trailing ";" adds another.
std::vector<std::string_view> osc_parameters(std::string_view data) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t semi = data.find(';', pos);
    out.push_back(data.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
    if (semi == std::string_view::npos) return out;
    pos = semi + 1;
  }
}

void handle_shell_osc(const std::vector<std::string_view>& params, std::vector<ShellNotification>& notifications,
                      std::optional<DirectoryReport>& directory) {
  if (params.empty()) return;
  const std::string_view code = params[0];
  if (code == "777") {
    if (params.size() < 3 || params[1] != "notify") return;
    // With no fourth parameter the join is empty, and notify drops the blank body.
    notify(base::utf8_lossy(join_from(params, 3)), base::utf8_lossy(params[2]), notifications);
  } else if (code == "9") {
    // "9;4;1;50" stops here because its second piece is a number, while "9;Build done" goes on. A
    // message starting with a purely numeric piece is dropped too.
    if (params.size() >= 2 && !params[1].empty() && all_digits(params[1])) return;  // progress reports
    notify(base::utf8_lossy(join_from(params, 1)), std::nullopt, notifications);
  } else if (code == "7") {
    // Checks the raw pieces first because the host is not examined later. The path is checked
    // again after decoding, since %FF can introduce bytes that are not UTF-8.
    for (std::size_t i = 1; i < params.size(); ++i)
      if (!base::is_valid_utf8(params[i])) return;
    const std::string value = join_from(params, 1);
    constexpr std::string_view kScheme = "file://";
    if (value.size() < kScheme.size() || !iequals_ascii(std::string_view(value).substr(0, kScheme.size()), kScheme))
      return;
    const std::size_t slash = value.find('/', kScheme.size());
    if (slash == std::string::npos) return;
    std::string host = value.substr(kScheme.size(), slash - kScheme.size());
    std::string path = percent_decode(std::string_view(value).substr(slash));
    std::optional<std::string> named;
    if (!host.empty() && !iequals_ascii(host, "localhost")) named = std::move(host);
    report_directory(std::move(path), std::move(named), directory);
  } else if (code == "1337") {
    const std::string value = join_from(params, 1);
    constexpr std::string_view kKey = "CurrentDir=";
    if (!value.starts_with(kKey)) return;
    // This path is taken literally, without percent decoding, and names no host.
    report_directory(value.substr(kKey.size()), std::nullopt, directory);
  }
}

}  // namespace korvane::terminal

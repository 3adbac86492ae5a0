/*
 * Reads MobaXterm's ini text into candidates. The line loop keeps two pieces of state, whether the
 * current section holds bookmarks and which folder it names, and hands the other key and value
 * lines to a parser that splits them at "#" and then "%". A line that does not describe an SSH or
 * Telnet session is skipped and reading goes on.
 */
#include "host/import/mobaxterm.h"

#include <cstdint>

#include "base/unicode.h"
#include "host/import/import_text.h"
#include "host/import/xshell_session.h"

namespace korvane::host {
namespace {

// Keeps empty pieces, so field positions hold: "a##b" gives "a", "" and "b". Even empty text gives
// one piece.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> out;
  while (true) {
    const auto end = text.find(at);
    out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return out;
    text.remove_prefix(end + 1);
  }
}

bool is_bookmarks(std::string_view section) {
  const std::string name = ascii_lower(base::trim_unicode_white(section));
  return name == "bookmarks" || (name.size() > 9 && name.starts_with("bookmarks_"));
}

// The icon number: decimal, an optional "+", within 32 bits.
bool is_icon_number(std::string_view text) {
  text = base::trim_unicode_white(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    // 4294967295 passes and 4294967296 does not.
    if (value > 0xFFFFFFFFu) return false;
  }
  return true;
}

std::optional<ImportCandidate> session_line(std::string_view key, std::string_view value,
                                            const std::filesystem::path& ssh_folder) {
  const auto parts = split(value, '#');
  // In "#109#0%web.example%2222%deploy" the pieces are "", "109" and the session fields. The first
  // piece is not looked at.
  if (parts.size() < 3 || !is_icon_number(parts[1])) return std::nullopt;
  const auto fields = split(parts[2], '%');
  // Blanks around the host name belong to no host name; they are dropped, as every other
  // reader drops them.
  const auto host = fields.size() < 2 ? std::string_view() : base::trim_unicode_white(fields[1]);
  // The host test comes first: a host that is not empty proves there are at least two fields.
  if (host.empty() || (fields[0] != "0" && fields[0] != "1")) return std::nullopt;
  ImportCandidate c;
  const bool ssh = fields[0] == "0";
  c.protocol = ssh ? ImportProtocol::Ssh : ImportProtocol::Telnet;
  c.address = std::string(host);
  // A missing or unreadable port falls back to the protocol's own, 22 or 23, instead of dropping
  // the session.
  const auto port = fields.size() > 2 ? parse_integer_field(fields[2]) : std::nullopt;
  c.port = port.value_or(ssh ? 22 : 23);
  if (ssh && fields.size() > 3) c.user = std::string(fields[3]);
  if (ssh && fields.size() > 14 && !fields[14].empty()) {
    // MobaXterm's stand-in for the drive it runs from.
    std::filesystem::path file = replace_all(fields[14], "_CurrentDrive_", "C");
    if (is_importable_key_file(file, ssh_folder)) c.identity_file = std::move(file);
  }
  c.name = key.empty() ? c.address : std::string(key);
  return c;
}

}  // namespace

std::vector<ImportCandidate> read_mobaxterm(std::string_view text, const std::filesystem::path& ssh_folder) {
  std::vector<ImportCandidate> out;
  bool bookmarks = false;
  std::string group;
  while (!text.empty()) {
    const std::string_view line = base::trim_unicode_white(next_text_line(text));
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      bookmarks = is_bookmarks(line.substr(1, line.size() - 2));
      // The folder belongs to its section; kept, it would be given to sessions of the next one
      // until a new "SubRep" line.
      group.clear();
      continue;
    }
    // Splits at the first "=", so the value may hold more of them.
    const auto equals = line.find('=');
    if (!bookmarks || equals == std::string_view::npos) continue;
    const auto key = base::trim_unicode_white(line.substr(0, equals));
    const auto value = line.substr(equals + 1);
    if (ascii_iequals(key, "subrep")) {
      group = normalize_group_path(value);
      continue;
    }
    if (auto c = session_line(key, base::trim_unicode_white(value), ssh_folder)) {
      c->group_path = group;
      out.push_back(std::move(*c));
    }
  }
  return out;
}

}  // namespace korvane::host

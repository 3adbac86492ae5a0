/*
 * Turns known_hosts text into candidates, line by line and then piece by piece of each
 * comma-separated host list. A piece that names no single host and port is dropped without losing
 * the rest of its line. One set of seen endpoints spans the whole text, so a host listed under
 * several key types appears once.
 */
#include "host/import/known_hosts.h"

#include <unordered_set>

#include "base/unicode.h"
#include "host/import/import_text.h"
#include "host/import/xshell_session.h"

namespace korvane::host {
namespace {

// The host is a view into the text being read, so it must be copied before that text goes away.
struct HostPort {
  std::string_view host;
  std::uint16_t port = 22;
};

// One piece of a host list: "name", or "[name]" with an optional ":port".
std::optional<HostPort> host_of(std::string_view piece) {
  if (piece.starts_with('!') || has_wildcard(piece)) return std::nullopt;
  if (!piece.starts_with('[')) return HostPort{piece};
  const auto close = piece.find(']');
  // A closing bracket at index 1 means "[]", which has no host.
  if (close == std::string_view::npos || close == 1) return std::nullopt;
  HostPort out{piece.substr(1, close - 1)};
  const std::string_view rest = piece.substr(close + 1);
  if (rest.empty()) return out;
  if (!rest.starts_with(':')) return std::nullopt;
  const auto port = parse_integer_field(rest.substr(1));
  if (!port) return std::nullopt;
  out.port = *port;
  return out;
}

}  // namespace

ImportFound read_known_hosts(std::string_view text) {
  // A byte order mark left in place would hide a leading "#" or stick to the first host.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  ImportFound out;
  std::unordered_set<std::string> seen;
  while (!text.empty()) {
    const std::string_view line = base::trim_unicode_white(next_text_line(text));
    if (line.empty() || line.front() == '#') continue;
    const auto fields = base::split_unicode_white(line);
    if (fields.size() < 3 || fields[0].starts_with('@')) continue;
    if (fields[0].starts_with('|')) {
      ++out.hashed_skipped;
      continue;
    }
    std::string_view hosts = fields[0];
    while (!hosts.empty()) {
      const auto comma = hosts.find(',');
      const std::string_view piece = hosts.substr(0, comma);
      hosts = comma == std::string_view::npos ? std::string_view() : hosts.substr(comma + 1);
      if (piece.empty()) continue;
      const auto found = host_of(piece);
      if (!found) continue;
      // "Web" and "web" on port 22 share a key and the first spelling stays; "[web]:2200" is a new
      // entry.
      if (!seen.insert(base::unicode_lower(found->host) + '\0' + std::to_string(found->port)).second) continue;
      ImportCandidate c;
      c.name = c.address = std::string(found->host);
      c.port = found->port;
      c.user = "root";
      out.candidates.push_back(std::move(c));
    }
  }
  return out;
}

}  // namespace korvane::host

/*
 * Builds the menu entries for a terminal's host and connection, and turns a dropped file's path
 * into text for a shell prompt. An entry carries its label key, icon, action name, the id the
 * action works on and a flag. Quoting first looks over the whole path, then picks the plainest of
 * three forms that fits. Nothing is kept between calls.
 */
#include "terminal/remote_menu.h"

#include <arpa/inet.h>

#include <cstdio>

#include "base/unicode.h"

namespace korvane::terminal {
namespace {

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Characters outside ASCII mean nothing to a POSIX shell, so only ASCII is sorted out.
bool bare(char32_t c) {
  // Control characters from 0x80 to 0x9F and Unicode spaces still force quoting.
  if (c >= 0x80) return !is_control(c) && !base::is_unicode_white_space(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == ':' || c == '_';
}

}  // namespace

std::vector<RemoteMenuItem> address_menu_items(std::uint64_t host_id, ConnectionKind kind, bool host_found,
                                               bool is_ip) {
  std::vector<RemoteMenuItem> items;
  // The address entry needs a connection other than serial and a host that was found; the id entry
  // is added in any case.
  if (kind != ConnectionKind::Serial && host_found)
    items.push_back({is_ip ? "terminal.remote.copy_ip" : "terminal.remote.copy_host_name", "icons/clipboard-copy.svg",
                     "korvane::CopyHostAddress", host_id, true});
  items.push_back({"terminal.remote.copy_id", "icons/clipboard-copy.svg", "korvane::CopyHostId", host_id, true});
  return items;
}

std::vector<RemoteMenuItem> connection_menu_items(std::uint64_t terminal_id, ConnectionKind kind,
                                                  LifecycleState lifecycle) {
  std::vector<RemoteMenuItem> items;
  if (kind == ConnectionKind::Ssh)
    items.push_back(
        {"terminal.remote.open_sftp", "icons/folder-tree.svg", "korvane::OpenSftpFromTerminal", terminal_id, true});
  items.push_back(
      {"terminal.remote.reconnect", "icons/refresh-cw.svg", "korvane::ReconnectTerminal", terminal_id, true});
  // Disconnect stays in the list in the other states too, with its flag false, so the menu keeps
  // its shape.
  const bool live = lifecycle == LifecycleState::Starting || lifecycle == LifecycleState::Running;
  items.push_back({"terminal.remote.disconnect", "icons/unplug.svg", "korvane::DisconnectTerminal", terminal_id, live});
  return items;
}

bool address_is_ip(std::string_view address) {
  std::string a(base::trim_unicode_white(address));
  if (a.size() >= 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
  unsigned char buf[16];
  return ::inet_pton(AF_INET, a.c_str(), buf) == 1 || ::inet_pton(AF_INET6, a.c_str(), buf) == 1;
}

std::string quote_dropped_path(std::string_view path_bytes) {
  const std::string path = base::utf8_lossy(path_bytes);
  bool all_bare = true, controls = false;
  for (std::size_t i = 0; i < path.size();) {
    char32_t c = base::next_char_lossy(path, i);
    all_bare = all_bare && bare(c);
    controls = controls || is_control(c);
  }
  std::string out;
  if (all_bare) {
    out = path;
  } else if (controls) {
    // Inside $'...' bash reads backslash escapes, so the backslash and the quote need one of their
    // own.
    out = "$'";
    for (std::size_t i = 0; i < path.size();) {
      std::size_t at = i;
      char32_t c = base::next_char_lossy(path, i);
      if (c == '\\' || c == '\'') {
        out.push_back('\\');
        out.push_back(char(c));
      } else if (is_control(c)) {
        // Each byte of the character is escaped: a tab gives \x09, U+0085 gives \xc2\x85. Bash
        // takes at most two hex digits, so a digit that follows in the name stays separate.
        for (std::size_t k = at; k < i; ++k) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(std::uint8_t(path[k])));
          out += hex;
        }
      } else {
        out.append(path, at, i - at);
      }
    }
    out.push_back('\'');
  } else {
    out = "'";
    // Going by bytes is enough, as a quote's byte never occurs inside a longer UTF-8 character.
    // "it's" becomes 'it'\''s'.
    for (char ch : path) {
      if (ch == '\'')
        out += "'\\''";
      else
        out.push_back(ch);
    }
    out.push_back('\'');
  }
  // The space keeps the next dropped path or typed word apart.
  out.push_back(' ');
  return out;
}

}  // namespace korvane::terminal

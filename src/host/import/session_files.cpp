#include "host/import/session_files.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "base/session_text.h"
#include "base/unicode.h"
#include "host/import/import_text.h"
#include "host/import/xshell_session.h"

namespace korvane::host {
namespace {

std::string stem_of(const SessionFile& file) {
  return base::utf8_lossy(file.path.stem().string());
}

std::string ascii_upper(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// SecureCRT writes numbers as eight hexadecimal digits; past 32 bits reads as no number.
std::optional<std::uint16_t> hex_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<std::filesystem::path> securecrt_key(std::string_view text, const std::filesystem::path& ssh_folder) {
  const auto value = securecrt_value(text, 'S', "Identity Filename V2");
  if (!value) return std::nullopt;
  std::string path(base::trim_unicode_white(std::string_view(*value).substr(0, value->find("::"))));
  if (path.empty()) return std::nullopt;
  std::filesystem::path key(path);
  if (key.extension() == ".pub") key.replace_extension();
  if (!is_importable_key_file(key, ssh_folder)) return std::nullopt;
  return key;
}

}  // namespace

std::optional<std::string> securecrt_value(std::string_view text, char type, std::string_view name) {
  std::string prefix;
  prefix += type;
  prefix += ":\"";
  prefix += name;
  prefix += "\"=";
  while (!text.empty()) {
    const std::string_view line = base::trim_unicode_white(next_text_line(text), true, false);
    if (line.starts_with(prefix)) return std::string(base::trim_unicode_white(line.substr(prefix.size())));
  }
  return std::nullopt;
}

std::optional<ImportCandidate> xshell_candidate(std::string_view text, const SessionFile& file) {
  const XshellSession session = read_xshell_session(text);
  ImportCandidate c;
  if (session.protocol == "SSH") {
    c.protocol = ImportProtocol::Ssh;
    c.port = 22;
  } else if (session.protocol == "TELNET") {
    c.protocol = ImportProtocol::Telnet;
    c.port = 23;
  } else {
    return std::nullopt;
  }
  if (session.address.empty()) return std::nullopt;
  c.address = session.address;
  if (session.port)
    if (auto port = parse_integer_field(*session.port)) c.port = *port;
  c.user = session.user;
  c.name = stem_of(file);
  c.group_path = normalize_group_path(file.group_path);
  return c;
}

std::optional<ImportCandidate> securecrt_candidate(std::string_view text, const SessionFile& file,
                                                   const std::filesystem::path& ssh_folder) {
  const std::string stem = stem_of(file);
  // The folder's own data, and the template session at the top of the tree.
  if (ascii_iequals(stem, "__folderdata__") || (file.group_path.empty() && ascii_iequals(stem, "Default")))
    return std::nullopt;
  const std::string protocol = ascii_upper(securecrt_value(text, 'S', "Protocol Name").value_or(""));
  ImportCandidate c;
  std::string_view port_name;
  if (protocol == "SSH2" || protocol == "SSH1") {
    c.protocol = ImportProtocol::Ssh;
    port_name = protocol == "SSH2" ? "[SSH2] Port" : "[SSH1] Port";
  } else if (protocol == "TELNET") {
    c.protocol = ImportProtocol::Telnet;
    port_name = "Port";
  } else {
    return std::nullopt;
  }
  // An empty Hostname is passed over as in the other readers: there is nothing to reach.
  auto address = securecrt_value(text, 'S', "Hostname");
  if (!address || address->empty()) return std::nullopt;
  c.address = std::move(*address);
  const auto port = securecrt_value(text, 'D', port_name);
  c.port = (port ? hex_port(*port) : std::nullopt).value_or(c.protocol == ImportProtocol::Ssh ? 22 : 23);
  c.user = securecrt_value(text, 'S', "Username").value_or("");
  if (c.protocol == ImportProtocol::Ssh) c.identity_file = securecrt_key(text, ssh_folder);
  c.name = stem;
  c.group_path = normalize_group_path(file.group_path);
  return c;
}

ImportReadOutcome read_session_folder(ImportSource source, const std::filesystem::path& path,
                                      const std::filesystem::path& ssh_folder, std::stop_token stop) {
  const bool xshell = source == ImportSource::Xshell;
  auto found = find_session_files(path, xshell ? "xsh" : "ini", stop);
  if (std::holds_alternative<ImportMissing>(found)) return ImportMissing{};
  if (auto* failed = std::get_if<SessionFolderFailed>(&found)) return ImportFailed{std::move(failed->error), false};
  ImportFound out;
  for (const auto& file : std::get<std::vector<SessionFile>>(found)) {
    if (stop.stop_requested()) break;
    const auto bytes = read_file_limited(file.path);
    if (!bytes) continue;
    const std::string text = base::decode_session_text(*bytes);
    auto candidate = xshell ? xshell_candidate(text, file) : securecrt_candidate(text, file, ssh_folder);
    if (candidate && !is_git_forge_host(*candidate)) out.candidates.push_back(std::move(*candidate));
  }
  return out;
}

}  // namespace korvane::host

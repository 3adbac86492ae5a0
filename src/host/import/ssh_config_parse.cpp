/*
 * Parses OpenSSH client config text into a list of items in file order, with each Include holding
 * the items of its files. Lines go through line_item, which hands Include to include and
 * include_file, and these come back to items one level deeper. One Parse object carries the limits
 * and the chain of open files through that recursion. The free functions at the end do the
 * matching, splitting and home expansion, which ssh_config.cpp uses in part as well.
 */
#include "host/import/ssh_config_parse.h"

#include <algorithm>
#include <cctype>

#include "base/unicode.h"
#include "host/import/import_text.h"

namespace korvane::host {
namespace {

constexpr std::string_view kGroupMarker = "# Korvane group:";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view skip_space(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return text;
}

// The counters cover the whole include tree, not one branch. The main text is not counted and has
// no entry in the chain.
struct Parse {
  const ImportFolders& folders;
  const ConfigFiles& files;
  std::stop_token stop;
  std::vector<std::filesystem::path> chain;  // identities of the files being parsed
  std::size_t files_read = 0;
  std::size_t bytes_read = 0;

  std::vector<ConfigItem> items(std::string_view text, int depth);
  std::optional<ConfigItem> line_item(std::string_view line, int depth);
  IncludeItem include(const std::vector<std::string>& arguments, int depth);
  void include_file(const std::filesystem::path& file, int depth, std::vector<ConfigItem>& out);
};

// The paths a glob names, sorted by their bytes. A wildcard part is matched against the
// listing of each folder reached so far; a name beginning with "." only by a pattern that
// does.
std::vector<std::filesystem::path> expand_glob(const std::filesystem::path& path, const ConfigFiles& files) {
  std::vector<std::filesystem::path> reached{path.root_path()};
  bool globbed = false;
  for (const auto& part : path.relative_path()) {
    const std::string pattern = part.string();
    if (pattern.empty()) continue;
    if (!has_wildcard(pattern)) {
      // Literal parts are appended without a check that they exist; a path that leads nowhere
      // simply fails when it is read.
      for (auto& p : reached) p /= part;
      continue;
    }
    globbed = true;
    std::vector<std::filesystem::path> next;
    for (const auto& folder : reached) {
      const auto names = files.list(folder.empty() ? std::filesystem::path(".") : folder);
      if (!names) continue;
      for (const auto& name : *names) {
        if (name.starts_with('.') && !pattern.starts_with('.')) continue;
        if (glob_match(pattern, name)) next.push_back(folder / name);
      }
    }
    reached = std::move(next);
    if (reached.empty()) break;
  }
  // Folder listings come in no fixed order, and the first value of a setting wins, so sorting
  // keeps the result the same from run to run.
  if (globbed) std::ranges::sort(reached, [](const auto& a, const auto& b) { return a.native() < b.native(); });
  return reached;
}

std::vector<ConfigItem> Parse::items(std::string_view text, int depth) {
  // Left in place, the byte order mark could become part of the first keyword and hide that line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<ConfigItem> out;
  while (!text.empty()) {
    if (auto item = line_item(base::trim_unicode_white(next_text_line(text)), depth)) out.push_back(std::move(*item));
  }
  return out;
}

std::optional<SettingKey> setting_key(std::string_view keyword) {
  if (keyword == "hostname") return SettingKey::HostName;
  if (keyword == "port") return SettingKey::Port;
  if (keyword == "user") return SettingKey::User;
  if (keyword == "identityfile") return SettingKey::IdentityFile;
  if (keyword == "proxycommand") return SettingKey::ProxyCommand;
  return std::nullopt;
}

std::optional<ConfigItem> Parse::line_item(std::string_view line, int depth) {
  // Must come before the comment test, which would drop this line because it starts with "#".
  if (line.starts_with(kGroupMarker))
    return ConfigItem{GroupItem{normalize_group_path(line.substr(kGroupMarker.size()))}};
  if (line.empty() || line.front() == '#') return std::nullopt;
  std::size_t cut = 0;
  while (cut < line.size() && !is_space(line[cut]) && line[cut] != '=') ++cut;
  const std::string keyword = ascii_lower(line.substr(0, cut));
  std::string_view value = skip_space(line.substr(cut));
  // "Port 22", "Port=22" and "Port = 22" all give the value "22"; only one "=" is skipped.
  if (value.starts_with('=')) value = skip_space(value.substr(1));
  if (keyword == "host") return ConfigItem{HostItem{split_config_arguments(value)}};
  if (keyword == "match") {
    const auto arguments = split_config_arguments(value);
    // An item is made even when the arguments are not "all", because the line still ends the Host
    // block above it.
    return ConfigItem{MatchItem{arguments.size() == 1 && ascii_lower(arguments[0]) == "all"}};
  }
  if (keyword == "include") return ConfigItem{include(split_config_arguments(value), depth)};
  const auto key = setting_key(keyword);
  if (!key) return std::nullopt;
  // A command keeps the rest of its line, with quotes and "#" intact; splitting it would leave
  // only the first word.
  if (*key == SettingKey::ProxyCommand) {
    while (!value.empty() && is_space(value.back())) value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    return ConfigItem{SettingItem{*key, std::string(value)}};
  }
  auto arguments = split_config_arguments(value);
  // An empty value, even a quoted one, is dropped here so that it cannot take the place of a later
  // real one.
  if (arguments.empty() || arguments[0].empty()) return std::nullopt;
  return ConfigItem{SettingItem{*key, std::move(arguments[0])}};
}

IncludeItem Parse::include(const std::vector<std::string>& arguments, int depth) {
  IncludeItem out;
  // The main text has depth 0 and each Include adds one; at the limit the line stays as an empty
  // item.
  if (depth >= kMaxIncludeDepth) return out;
  for (const auto& argument : arguments) {
    std::filesystem::path path;
    if (argument.starts_with('~')) {
      auto home = expand_home_prefix(argument, folders.home);
      if (!home) continue;
      path = std::move(*home);
    } else {
      // Joining with an absolute argument replaces the SSH folder, so "/etc/x" stays "/etc/x".
      path = folders.ssh_folder / argument;
    }
    for (const auto& file : expand_glob(path, files)) include_file(file, depth, out.items);
  }
  return out;
}

void Parse::include_file(const std::filesystem::path& file, int depth, std::vector<ConfigItem>& out) {
  if (stop.stop_requested() || files_read >= kMaxIncludedFiles || bytes_read >= kMaxIncludedBytes) return;
  auto identity = files.identity(file);
  // Only files still being parsed are in the chain. This breaks loops, yet lets the same file be
  // included again from another place.
  if (std::ranges::find(chain, identity) != chain.end()) return;
  auto bytes = files.read(file);
  // Counted before the result is checked, so unreadable files use up the allowance too.
  ++files_read;
  if (!bytes) return;
  // The test on entry ensures that bytes_read is below the limit, so the subtraction cannot wrap
  // around.
  if (bytes->size() > kMaxIncludedBytes - bytes_read) bytes->resize(kMaxIncludedBytes - bytes_read);
  bytes_read += bytes->size();
  chain.push_back(std::move(identity));
  auto items = this->items(base::utf8_lossy(*bytes), depth + 1);
  chain.pop_back();
  std::ranges::move(items, std::back_inserter(out));
}

}  // namespace

std::vector<ConfigItem> parse_ssh_config(std::string_view text, const ImportFolders& folders, const ConfigFiles& files,
                                         std::stop_token stop) {
  Parse parse{folders, files, std::move(stop), {}, 0, 0};
  return parse.items(text, 0);
}

// Gives nothing for forms such as "~bob/key", which name another user's home.
std::optional<std::filesystem::path> expand_home_prefix(std::string_view text, const std::filesystem::path& home) {
  if (text == "~") return home;
  if (!text.starts_with("~/")) return std::nullopt;
  std::filesystem::path out = home;
  text.remove_prefix(2);
  while (!text.empty()) {
    const auto end = text.find('/');
    // Pieces are joined one by one and empty ones skipped: for "~//etc" the rest is "/etc", and
    // joining that as a whole would replace the home folder.
    if (const auto piece = text.substr(0, end); !piece.empty()) out /= std::string(piece);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// Compares whole code points, so "?" takes one character and not one byte. On a mismatch the
// latest "*" takes one character more and matching resumes behind it: for "*.conf" and "a.c.conf"
// it grows from nothing to "a.c", after which ".conf" fits. Case matters, so callers lower-case
// both sides where it should not.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::u32string p, t;
  for (std::size_t i = 0; i < pattern.size();) p.push_back(base::next_char_lossy(pattern, i));
  for (std::size_t i = 0; i < text.size();) t.push_back(base::next_char_lossy(text, i));
  std::size_t pi = 0, ti = 0, star = std::u32string::npos, resume = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == U'?' || (p[pi] != U'*' && p[pi] == t[ti]))) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == U'*') {
      star = pi++;
      resume = ti;
    } else if (star != std::u32string::npos) {
      pi = star + 1;
      ti = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

std::vector<std::string> split_config_arguments(std::string_view value) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (true) {
    while (i < value.size() && is_space(value[i])) ++i;
    // A "#" starts a comment only where an argument would begin; "a#b" stays one argument.
    if (i >= value.size() || value[i] == '#') break;
    std::string argument;
    if (value[i] == '"' || value[i] == '\'') {
      const char quote = value[i++];
      const auto close = value.find(quote, i);
      // Without a closing quote the argument takes the rest of the line. Backslashes inside quotes
      // stay as written.
      argument = value.substr(i, close == std::string_view::npos ? std::string_view::npos : close - i);
      i = close == std::string_view::npos ? value.size() : close + 1;
    } else {
      while (i < value.size() && !is_space(value[i])) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        argument += value[i++];
      }
    }
    out.push_back(std::move(argument));
  }
  return out;
}

}  // namespace korvane::host

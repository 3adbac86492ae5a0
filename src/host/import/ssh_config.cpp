/*
 * Turns parsed OpenSSH config items into import candidates. read_ssh_config parses the text,
 * collects the literal aliases, builds a HostSettingsIndex over the same items and then resolves
 * each alias to its settings. Because the first value of a key wins, file order has to survive
 * each step: the index numbers its segments in that order and resolve visits them in it. Patterns
 * and aliases are compared in lower case, while names are kept as written.
 */
#include "host/import/ssh_config.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "base/unicode.h"
#include "host/import/import_text.h"
#include "host/import/xshell_session.h"

namespace korvane::host {

// Callers must pass settings in file order, since a field that is filled is not touched again.
void apply_setting(const SettingItem& setting, HostSettings& out) {
  auto first = [&](std::optional<std::string>& field) {
    if (!field) field = setting.value;
  };
  switch (setting.key) {
    case SettingKey::HostName: first(out.host_name); break;
    case SettingKey::Port:
      // A value that does not parse leaves the field empty, so "Port abc" followed by "Port 2200"
      // gives 2200.
      if (!out.port) out.port = parse_integer_field(setting.value);
      break;
    case SettingKey::User: first(out.user); break;
    case SettingKey::IdentityFile: first(out.identity_file); break;
    case SettingKey::ProxyCommand: first(out.proxy_command); break;
  }
}

HostPatterns lower_patterns(const HostItem& host) {
  HostPatterns out;
  for (const auto& pattern : host.patterns) {
    if (pattern.starts_with('!'))
      out.negated.push_back(base::unicode_lower(std::string_view(pattern).substr(1)));
    else
      out.plain.push_back(base::unicode_lower(pattern));
  }
  return out;
}

// Negation wins wherever it stands on the line: "*.corp !db.corp" takes web.corp and refuses
// db.corp. A line of negated patterns alone matches nothing.
bool host_matches(const HostPatterns& patterns, std::string_view alias) {
  if (std::ranges::any_of(patterns.negated, [&](const auto& p) { return glob_match(p, alias); })) return false;
  return std::ranges::any_of(patterns.plain, [&](const auto& p) { return glob_match(p, alias); });
}

namespace {

// Once all five fields are set no later setting can change the result, which lets resolve stop
// early.
bool complete(const HostSettings& s) {
  return s.host_name && s.port && s.user && s.identity_file && s.proxy_command;
}

// "%%" is "%", "%" and a letter of `tokens` its value, any other "%" stays as written.
template <typename Lookup>
std::string expand_tokens(std::string_view text, Lookup lookup) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    // The character after "%" is consumed here, so "%%h" becomes the text "%h" and is not expanded
    // again. Inserted values are not scanned for tokens either.
    const char token = text[++i];
    if (token == '%') {
      out += '%';
    } else if (auto value = lookup(token)) {
      out += *value;
    } else {
      out += '%';
      out += token;
    }
  }
  return out;
}

}  // namespace

void collect_host_aliases(const std::vector<ConfigItem>& items, std::vector<AliasEntry>& out) {
  struct Walk {
    // The range from begin to end marks the aliases of the Host block being walked, as positions
    // because out may reallocate while it grows. Where no block is open the range is empty and a
    // group line labels nothing.
    std::vector<AliasEntry>& out;
    std::size_t begin = out.size();
    std::size_t end = out.size();
    void items(const std::vector<ConfigItem>& list) {
      for (const auto& item : list) std::visit([&](const auto& i) { visit(i); }, item.item);
    }
    void visit(const HostItem& host) {
      begin = out.size();
      // Repeated aliases are kept here; read_ssh_config drops them, so the first one decides name
      // and group.
      for (const auto& p : host.patterns)
        if (!p.starts_with('!') && !has_wildcard(p)) out.push_back(AliasEntry{p, {}});
      end = out.size();
    }
    void visit(const GroupItem& group) {
      for (std::size_t i = begin; i < end; ++i) out[i].group_path = group.path;
    }
    void visit(const MatchItem&) { begin = end = out.size(); }
    void visit(const SettingItem&) {}
    void visit(const IncludeItem& include) {
      items(include.items);
      // After the nested walk the range belongs to the last Host block of the included file. Left
      // open, a group line after the Include would label those aliases.
      begin = end = out.size();
    }
  };
  Walk{out}.items(items);
}

// Every run of settings under the same guards becomes a segment; a segment applies to an
// alias when each of its guards does: the Host or Match line above it in its own file and
// in every file that includes it. A segment under a block of literal patterns is listed
// under those patterns; only the others are tried for every alias.
struct HostSettingsIndex::Tables {
  // Never stands for a Match line other than "all" and for a Host line without a plain pattern.
  // Literal means that no plain pattern has a wildcard; the negated ones may still have one.
  enum class Kind : std::uint8_t { Always, Never, Literal, Wildcard };
  struct Guard {
    Kind kind;
    HostPatterns patterns;
  };
  struct Segment {
    // Positions in the guards table, outermost first. An empty list means the settings apply to
    // every alias.
    std::vector<std::uint32_t> guards;
    std::vector<SettingItem> settings;
  };
  std::vector<Guard> guards;
  std::vector<Segment> segments;
  // Segment ids per lower-cased pattern, ascending. Together with general it holds each segment
  // that can apply at all, and no segment is in both.
  std::unordered_map<std::string, std::vector<std::uint32_t>> by_alias;
  std::vector<std::uint32_t> general;

  // The item must be a Host or Match line, as std::get throws on anything else.
  std::uint32_t add_guard(const ConfigItem& item) {
    Guard guard{Kind::Never, {}};
    if (const auto* host = std::get_if<HostItem>(&item.item)) {
      guard.patterns = lower_patterns(*host);
      if (!guard.patterns.plain.empty())
        guard.kind = std::ranges::any_of(guard.patterns.plain, has_wildcard) ? Kind::Wildcard : Kind::Literal;
    } else if (std::get<MatchItem>(item.item).all) {
      guard.kind = Kind::Always;
    }
    guards.push_back(std::move(guard));
    return static_cast<std::uint32_t>(guards.size() - 1);
  }

  // For "User a", "Host x", "Port 1", "Include f", "User b" this yields User a without guards,
  // Port 1 under x, the segments of f with x as their first guard, and User b under x again. The
  // Host lines of f extend a copy of the chain, so they end with that file.
  void flatten(const std::vector<ConfigItem>& items, const std::vector<std::uint32_t>& outer) {
    std::vector<std::uint32_t> chain = outer;
    bool open = false;
    for (const auto& item : items) {
      if (std::holds_alternative<HostItem>(item.item) || std::holds_alternative<MatchItem>(item.item)) {
        chain = outer;
        chain.push_back(add_guard(item));
        open = false;
      } else if (const auto* setting = std::get_if<SettingItem>(&item.item)) {
        if (!open) segments.push_back(Segment{chain, {}});
        open = true;
        segments.back().settings.push_back(*setting);
      } else if (const auto* include = std::get_if<IncludeItem>(&item.item)) {
        flatten(include->items, chain);
        // The last segment may now be one of the included file, so later settings need a new one
        // to keep both their guards and their place in the order.
        open = false;
      }
    }
  }

  void index() {
    for (std::uint32_t id = 0; id < segments.size(); ++id) {
      const auto& chain = segments[id].guards;
      if (std::ranges::any_of(chain, [&](auto g) { return guards[g].kind == Kind::Never; })) continue;
      // Every guard in the chain must hold, so listing the segment under any one literal guard
      // would find it; the innermost is used. The remaining guards are still checked by applies.
      const auto literal =
          std::find_if(chain.rbegin(), chain.rend(), [&](auto g) { return guards[g].kind == Kind::Literal; });
      if (literal == chain.rend()) {
        general.push_back(id);
        continue;
      }
      for (const auto& pattern : guards[*literal].patterns.plain) {
        auto& listed = by_alias[pattern];
        // Ids arrive in ascending order, so looking at the last entry is enough to keep "Host a a"
        // from listing a segment twice.
        if (listed.empty() || listed.back() != id) listed.push_back(id);
      }
    }
  }

  bool applies(const Segment& segment, std::string_view alias) const {
    return std::ranges::all_of(segment.guards, [&](auto g) {
      const Guard& guard = guards[g];
      switch (guard.kind) {
        case Kind::Always: return true;
        case Kind::Never: return false;
        case Kind::Literal:
          return std::ranges::find(guard.patterns.plain, alias) != guard.patterns.plain.end() &&
                 std::ranges::none_of(guard.patterns.negated, [&](const auto& p) { return glob_match(p, alias); });
        case Kind::Wildcard: return host_matches(guard.patterns, alias);
      }
      return false;
    });
  }
};

HostSettingsIndex::HostSettingsIndex(const std::vector<ConfigItem>& items) : tables_(std::make_unique<Tables>()) {
  tables_->flatten(items, {});
  tables_->index();
}

HostSettingsIndex::~HostSettingsIndex() = default;

// The alias must already be lower-cased. With literal ids 1 and 4 and general ids 0 and 3, the
// segments are visited as 0, 1, 3, 4, so a general block above a literal one wins over it.
HostSettings HostSettingsIndex::resolve(std::string_view alias_lower) const {
  static const std::vector<std::uint32_t> kNone;
  const auto found = tables_->by_alias.find(std::string(alias_lower));
  const auto& literal = found == tables_->by_alias.end() ? kNone : found->second;
  const auto& general = tables_->general;
  HostSettings out;
  // Both lists are in file order: walk them as one.
  std::size_t i = 0, j = 0;
  while ((i < literal.size() || j < general.size()) && !complete(out)) {
    // When the general list is used up, the loop condition guarantees that a literal id is left to
    // read.
    const bool from_literal = j == general.size() || (i < literal.size() && literal[i] < general[j]);
    const auto& segment = tables_->segments[from_literal ? literal[i++] : general[j++]];
    if (!tables_->applies(segment, alias_lower)) continue;
    for (const auto& setting : segment.settings) apply_setting(setting, out);
  }
  return out;
}

std::string local_user_name() {
  for (const char* name : {"USER", "USERNAME"}) {
    const char* value = std::getenv(name);
    if (!value || !base::is_valid_utf8(value) || base::is_blank(value)) continue;
    return std::string(base::trim_unicode_white(value));
  }
  return "root";
}

std::vector<ImportCandidate> read_ssh_config(std::string_view text, const ImportFolders& folders,
                                             const ConfigFiles& files, const std::string& local_user,
                                             std::stop_token stop) {
  const auto items = parse_ssh_config(text, folders, files, stop);
  std::vector<AliasEntry> aliases;
  collect_host_aliases(items, aliases);
  const HostSettingsIndex index(items);
  std::unordered_set<std::string> seen_aliases;
  std::unordered_set<std::string> seen_endpoints;
  std::vector<ImportCandidate> out;
  const std::string home = base::utf8_lossy(folders.home.string());
  for (const auto& entry : aliases) {
    // The candidates gathered so far are returned as they are.
    if (stop.stop_requested()) break;
    const std::string lower = base::unicode_lower(entry.alias);
    if (!seen_aliases.insert(lower).second) continue;
    const HostSettings settings = index.resolve(lower);
    ImportCandidate c;
    c.name = entry.alias;
    c.group_path = entry.group_path;
    // In a HostName only "%h" is replaced, by the alias as written: "%h.corp" under the alias Web
    // gives Web.corp.
    c.address = settings.host_name ? expand_tokens(*settings.host_name,
                                                   [&](char t) -> std::optional<std::string_view> {
                                                     if (t == 'h') return entry.alias;
                                                     return std::nullopt;
                                                   })
                                   : entry.alias;
    // A quoted HostName may carry blanks that name no host.
    c.address = std::string(base::trim_unicode_white(c.address));
    if (c.address.empty()) continue;
    c.port = settings.port.value_or(22);
    c.user = settings.user.value_or(local_user);
    std::string endpoint = base::unicode_lower(c.address);
    endpoint += '\0' + std::to_string(c.port) + '\0' + c.user;
    if (!seen_endpoints.insert(std::move(endpoint)).second) continue;
    if (settings.identity_file && !ascii_iequals(*settings.identity_file, "none")) {
      // Here "%h" is the final address, not the alias, which is why the address and user must be
      // settled first. Tokens are expanded before the home prefix, so a value that starts with
      // "%d" ends up as an absolute path.
      const std::string file = expand_tokens(*settings.identity_file, [&](char t) -> std::optional<std::string_view> {
        switch (t) {
          case 'd': return home;
          case 'h': return c.address;
          case 'r': return c.user;
          case 'u': return local_user;
          default: return std::nullopt;
        }
      });
      if (auto under_home = expand_home_prefix(file, folders.home))
        c.identity_file = std::move(*under_home);
      else
        c.identity_file = file.starts_with('/') ? std::filesystem::path(file) : folders.home / file;
      // A key that cannot be imported costs only the key; the host itself is still offered.
      if (!is_importable_key_file(*c.identity_file, folders.ssh_folder)) c.identity_file.reset();
    }
    // The first value wins, so a "none" in an earlier block also hides a command in a later one.
    if (settings.proxy_command && !ascii_iequals(*settings.proxy_command, "none"))
      c.proxy_command = settings.proxy_command;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace korvane::host

#include "host/import/tabby.h"

#include "base/unicode.h"
#include "host/import/import_text.h"
#include "host/import/xshell_session.h"

namespace korvane::host {
namespace {

constexpr std::size_t kMaxGroupLevels = 16;

std::optional<std::string> trimmed_text(const YamlNode* node) {
  if (!node) return std::nullopt;
  const auto text = node->string();
  if (!text) return std::nullopt;
  const auto trimmed = base::trim_unicode_white(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::uint16_t> profile_port(const YamlNode* node) {
  if (!node) return std::nullopt;
  if (const auto n = node->integer(); n && *n >= 1 && *n <= 65535) return static_cast<std::uint16_t>(*n);
  if (const auto text = node->string()) return parse_integer_field(base::trim_unicode_white(*text));
  return std::nullopt;
}

std::optional<std::filesystem::path> key_file(const YamlNode* keys, const ImportCandidate& c,
                                              const ImportFolders& folders) {
  if (!keys || keys->kind != YamlNode::Kind::Sequence) return std::nullopt;
  for (const auto& entry : keys->items) {
    const auto text = entry->string();
    if (!text) continue;
    const std::string expanded(
        base::trim_unicode_white(replace_all(replace_all(*text, "%h", c.address), "%r", c.user)));
    if (expanded.empty()) continue;
    std::optional<std::filesystem::path> path;
    if (expanded.starts_with("file://"))
      path = file_url_path(expanded);
    else if (expanded.find("://") != std::string::npos)
      continue;  // a key kept in a vault or elsewhere that is no file
    else if (expanded.starts_with("~/"))
      path = folders.home / expanded.substr(2);
    else
      path = expanded;
    if (path && is_importable_key_file(*path, folders.ssh_folder)) return path;
  }
  return std::nullopt;
}

std::optional<ImportCandidate> tabby_profile_candidate(const YamlNode& profile, const TabbyGroups& groups,
                                                       const ImportFolders& folders) {
  for (const char* flag : {"isTemplate", "isBuiltin"})
    if (const auto* node = profile.get(flag); node && node->boolean() == true) return std::nullopt;
  const auto* type_node = profile.get("type");
  const auto type = type_node ? type_node->string() : std::nullopt;
  if (type != "ssh" && type != "telnet") return std::nullopt;
  const bool ssh = *type == "ssh";
  const YamlNode* options = profile.get("options");
  if (!options) return std::nullopt;
  ImportCandidate c;
  c.protocol = ssh ? ImportProtocol::Ssh : ImportProtocol::Telnet;
  auto address = trimmed_text(options->get("host"));
  if (!address) return std::nullopt;
  c.address = std::move(*address);
  c.port = profile_port(options->get("port")).value_or(ssh ? 22 : 23);
  c.user = trimmed_text(options->get("user")).value_or(ssh ? "root" : "");
  if (const auto group = trimmed_text(profile.get("group"))) {
    if (groups.empty())
      c.group_path = normalize_group_path(*group);
    else if (groups.contains(*group))
      c.group_path = tabby_group_path(*group, groups);
  }
  if (ssh) {
    c.identity_file = key_file(options->get("privateKeys"), c, folders);
    c.proxy_command = trimmed_text(options->get("proxyCommand"));
  }
  c.name = trimmed_text(profile.get("name")).value_or(c.address);
  return c;
}

}  // namespace

TabbyGroups collect_tabby_groups(const YamlNode& groups) {
  TabbyGroups out;
  if (groups.kind != YamlNode::Kind::Sequence) return out;
  for (const auto& group : groups.items) {
    const auto* name = group->get("name");
    const auto* id = group->get("id");
    if (!name || !id || !name->string() || !id->string()) continue;
    TabbyGroup entry{std::string(*name->string()), std::nullopt};
    if (const auto* parent = group->get("parentGroupId"); parent && parent->string())
      entry.parent_id = std::string(*parent->string());
    out.insert_or_assign(std::string(*id->string()), std::move(entry));
  }
  return out;
}

std::string tabby_group_path(std::string_view id, const TabbyGroups& groups) {
  std::vector<std::string_view> names;
  std::string_view current = id;
  while (names.size() < kMaxGroupLevels) {
    const auto it = groups.find(current);
    if (it == groups.end()) break;
    names.push_back(it->second.name);
    if (!it->second.parent_id) break;
    current = *it->second.parent_id;
  }
  std::string joined;
  for (auto it = names.rbegin(); it != names.rend(); ++it) joined.append(joined.empty() ? "" : "/").append(*it);
  return normalize_group_path(joined);
}

std::optional<std::filesystem::path> file_url_path(std::string_view url) {
  if (!url.starts_with("file://")) return std::nullopt;
  url.remove_prefix(7);
  if (!url.starts_with('/')) return std::nullopt;  // a host: a file on another machine
  url = url.substr(0, url.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') {
      path += url[i];
      continue;
    }
    if (i + 2 >= url.size()) return std::nullopt;
    const int high = hex_digit(url[i + 1]), low = hex_digit(url[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return std::filesystem::path(path);
}

std::expected<std::vector<ImportCandidate>, std::string> read_tabby(std::string_view text,
                                                                    const ImportFolders& folders) {
  auto documents = read_yaml_documents(text);
  if (!documents) return std::unexpected(std::move(documents.error()));
  std::vector<ImportCandidate> out;
  if (documents->empty()) return out;
  const YamlNode& document = *documents->front();
  const YamlNode* groups_node = document.get("groups");
  const TabbyGroups groups = groups_node ? collect_tabby_groups(*groups_node) : TabbyGroups{};
  const YamlNode* profiles = document.get("profiles");
  if (!profiles || profiles->kind != YamlNode::Kind::Sequence) return out;
  for (const auto& profile : profiles->items)
    if (auto c = tabby_profile_candidate(*profile, groups, folders)) out.push_back(std::move(*c));
  return out;
}

}  // namespace korvane::host

#pragma once

// The SSH and Telnet profiles of Tabby's "config.yaml", with their groups, key files and
// proxy commands. Passwords live in Tabby's vault or the system keychain and are not read.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/import/source.h"
#include "host/import/yaml_tree.h"

namespace korvane::host {

struct TabbyGroup {
  std::string name;
  std::optional<std::string> parent_id;
};
using TabbyGroups = std::map<std::string, TabbyGroup, std::less<>>;

// The groups that have a text "name" and "id"; a later id replaces an earlier one.
TabbyGroups collect_tabby_groups(const YamlNode& groups);

// The names from the outermost group down to `id`, at most 16 (a cycle is cut there),
// joined and normalised.
std::string tabby_group_path(std::string_view id, const TabbyGroups& groups);

// The path a file URL names: none with a host, a "%00" or a malformed escape.
std::optional<std::filesystem::path> file_url_path(std::string_view url);

// The first document's profiles as candidates, or the YAML reader's error.
std::expected<std::vector<ImportCandidate>, std::string> read_tabby(std::string_view text,
                                                                    const ImportFolders& folders);

}  // namespace korvane::host

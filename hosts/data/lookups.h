#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/data/host_data.h"

namespace korvane::hosts {

// The names of a group and its parents, outermost first; the walk stops at a missing
// group, a top-level group, or after as many steps as there are groups.
std::vector<std::string> group_path_names(const HostData& data, Id group_id);
// The same names joined by " / ".
std::string host_group_path(const HostData& data, Id group_id);

// A category's parent, grandparent and so on, nearest first.
std::vector<Id> category_ancestors(const HostData& data, Id category_id);
// Orders (name, id) pairs: names without regard to ASCII case, then exactly, then ids.
bool name_then_id_less(std::string_view a_name, Id a_id, std::string_view b_name, Id b_id);
// The categories directly under a parent (none: the top level), by sort order, name, id.
std::vector<SnippetCategory> snippet_categories_under(const HostData& data, std::optional<Id> parent);

// How many credentials name exactly this key path.
std::size_t count_key_path_users(const std::vector<Credential>& credentials, std::string_view path);

// The kept output of a saved terminal: "terminal-output/<id>.ansi" in the data folder.
std::optional<std::string> read_kept_output(const std::filesystem::path& data_dir, Id terminal_id);
// Writes it (an empty text removes the file); a failure goes to standard error only.
void store_kept_output(const std::filesystem::path& data_dir, Id terminal_id, std::string_view text);

}  // namespace korvane::hosts

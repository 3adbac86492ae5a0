/*
 * Read-only walks over the groups, categories and credentials in memory, plus the file that keeps
 * a terminal's output. The two parent walks are bounded by the number of records, so a loop in the
 * data cannot hold them. Reader and writer of kept output build the path with one helper and so
 * agree on the file.
 */
#include "hosts/data/lookups.h"

#include <algorithm>
#include <cstdio>

#include "base/atomic_file.h"
#include "hosts/data/snippet_rules.h"

namespace korvane::hosts {
namespace {

// Only the bytes A to Z change; the bytes of non-ASCII UTF-8 letters pass through, whatever the
// locale.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::filesystem::path kept_output_path(const std::filesystem::path& dir, Id id) {
  return dir / "terminal-output" / (std::to_string(id) + ".ansi");
}

}  // namespace

std::vector<std::string> group_path_names(const HostData& d, Id group_id) {
  std::vector<std::string> names;
  std::optional<Id> at = group_id;
  while (at && names.size() < d.groups.size()) {
    auto it = std::find_if(d.groups.begin(), d.groups.end(), [&](const Group& g) { return g.id == *at; });
    if (it == d.groups.end()) break;
    // Names are gathered from the inside out and reversed at the end.
    names.push_back(it->name);
    at = it->parent_id;
  }
  std::reverse(names.begin(), names.end());
  return names;
}

std::string host_group_path(const HostData& d, Id group_id) {
  std::string out;
  for (const auto& name : group_path_names(d, group_id)) {
    if (!out.empty()) out += " / ";
    out += name;
  }
  return out;
}

std::vector<Id> category_ancestors(const HostData& d, Id category_id) {
  std::vector<Id> out;
  Id at = category_id;
  for (std::size_t steps = 0; steps < d.snippet_categories.size(); ++steps) {
    auto it = std::find_if(d.snippet_categories.begin(), d.snippet_categories.end(),
                           [&](const SnippetCategory& c) { return c.id == at; });
    // Coming back to the starting category ends the walk before it is listed: with 4 under 5 and 5
    // under 4, asking for 4 gives {5}. The step limit ends a loop that does not pass through the
    // start.
    if (it == d.snippet_categories.end() || !it->parent_id || *it->parent_id == category_id) break;
    at = *it->parent_id;
    out.push_back(at);
  }
  return out;
}

bool name_then_id_less(std::string_view a_name, Id a_id, std::string_view b_name, Id b_id) {
  std::string la = ascii_lower(a_name), lb = ascii_lower(b_name);
  if (la != lb) return la < lb;
  // "Alpha" and "alpha" are equal when lowered, so the exact bytes decide and "Alpha" comes first.
  if (a_name != b_name) return a_name < b_name;
  return a_id < b_id;
}

std::vector<SnippetCategory> snippet_categories_under(const HostData& d, std::optional<Id> parent) {
  std::vector<SnippetCategory> out;
  for (const auto& c : d.snippet_categories)
    if (c.parent_id == parent) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](const SnippetCategory& a, const SnippetCategory& b) {
    if (a.sort_order != b.sort_order) return a.sort_order < b.sort_order;
    return compare_name_then_id(a.name, a.id, b.name, b.id) < 0;
  });
  return out;
}

std::size_t count_key_path_users(const std::vector<Credential>& credentials, std::string_view path) {
  return static_cast<std::size_t>(std::count_if(
      credentials.begin(), credentials.end(), [&](const Credential& c) { return c.key_path && *c.key_path == path; }));
}

std::optional<std::string> read_kept_output(const std::filesystem::path& data_dir, Id terminal_id) {
  auto text = base::read_file(kept_output_path(data_dir, terminal_id));
  // An unreadable file and an empty one both count as no kept output.
  if (!text || text->empty()) return std::nullopt;
  return std::move(*text);
}

void store_kept_output(const std::filesystem::path& data_dir, Id terminal_id, std::string_view text) {
  auto path = kept_output_path(data_dir, terminal_id);
  std::string error;
  if (text.empty()) {
    std::error_code ec;
    // Removing a file that is not there sets no error, so clearing twice stays silent.
    std::filesystem::remove(path, ec);
    if (ec) error = path.string() + ": " + ec.message();
  } else if (auto made = base::create_private_dirs(path.parent_path()); !made) {
    error = made.error().message;
  } else if (auto written = base::write_file_atomically(path, text); !written) {
    error = written.error().message;
  }
  if (!error.empty()) std::fprintf(stderr, "korvane: cannot keep a terminal's output: %s\n", error.c_str());
}

}  // namespace korvane::hosts

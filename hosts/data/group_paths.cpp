/*
 * Turns a typed path such as "Servers/Prod" into a group and creates the groups it lacks.
 * resolve_group_path only reads the data and answers with the top level, an existing group or the
 * missing end of the path. create_group_chain takes that answer and adds what is missing, so the
 * ids in it must still hold by then.
 */
#include "hosts/data/group_paths.h"

#include "hosts/data/lookups.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_rules.h"

namespace korvane::hosts {
namespace {

std::string join(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

std::string full_path(const HostData& data, Id group) {
  auto names = group_path_names(data, group);
  return join(names, names.size());
}

}  // namespace

std::expected<GroupTarget, GroupPathError> resolve_group_path(const HostData& data, std::string_view text) {
  const std::string trimmed = trim_copy(text);
  if (trimmed.empty()) return TopLevel{};
  std::vector<std::string> levels;
  for (std::size_t start = 0;;) {
    const std::size_t slash = trimmed.find('/', start);
    // At the last level slash is npos; the length is then still larger than what remains, and
    // substr cuts it at the end.
    levels.push_back(trim_copy(std::string_view(trimmed).substr(start, slash - start)));
    if (levels.back().empty()) return std::unexpected(EmptyLevel{trimmed});
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const std::string joined = join(levels, levels.size());
  std::vector<Id> matches;
  // Whole paths go first because a name may itself hold a slash: a group called "a/b" would be
  // missed by a walk that looks for b below a.
  for (const auto& g : data.groups)
    if (full_path(data, g.id) == joined) matches.push_back(g.id);
  if (matches.size() == 1) return ExistingGroup{matches[0]};
  if (matches.size() > 1) return std::unexpected(AmbiguousPath{joined, matches.size()});

  std::optional<Id> current;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    std::vector<Id> children;
    for (const auto& g : data.groups)
      if (g.parent_id == current && g.name == levels[i]) children.push_back(g.id);
    // Names the path only as far as the level where several groups fit.
    if (children.size() > 1) return std::unexpected(AmbiguousPath{join(levels, i + 1), children.size()});
    if (children.empty())
      return MissingGroups{current,
                           std::vector<std::string>(levels.begin() + static_cast<std::ptrdiff_t>(i), levels.end())};
    current = children[0];
  }
  // The text gave at least one level and each found its group, so current is set.
  return ExistingGroup{*current};
}

std::optional<Id> create_group_chain(HostData& data, const GroupTarget& target) {
  if (const auto* found = std::get_if<ExistingGroup>(&target)) return found->id;
  const auto* missing = std::get_if<MissingGroups>(&target);
  if (!missing) return std::nullopt;
  std::optional<Id> parent = missing->parent;
  // Each new group is the parent of the next, so the names must run from the top down.
  for (const auto& name : missing->names) parent = add_group(data, name, parent);
  return parent;
}

}  // namespace korvane::hosts

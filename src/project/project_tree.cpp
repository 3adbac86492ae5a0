/*
 * Works out what the project list shows and what a drop or a typed name means, without changing
 * any data. project_rows flattens groups and terminals into the order of the list, and
 * terminal_display gives a terminal's texts, its folder shortened by shown_folder. claim_drop
 * turns a pointer position into a target or a refusal. Names are trimmed first: terminal_name does
 * so itself, while group_name_problem expects trimmed text.
 */
#include "project/project_tree.h"

#include <algorithm>

#include "base/unicode.h"

namespace korvane::project {
namespace {

// The pointers lead into `items`, so they hold only while that vector is unchanged.
template <class T>
std::vector<const T*> in_order(const std::vector<T>& items) {
  std::vector<const T*> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(&item);
  // The id settles equal orders, as std::sort alone would not keep them in a fixed order.
  std::sort(out.begin(), out.end(), [](const T* a, const T* b) {
    return a->sort_order != b->sort_order ? a->sort_order < b->sort_order : a->id < b->id;
  });
  return out;
}

}  // namespace

std::vector<ProjectRow> project_rows(const hosts::HostData& data) {
  const auto terminals = in_order(data.saved_terminals);
  std::vector<ProjectRow> rows;
  for (const hosts::TerminalGroup* group : in_order(data.terminal_groups)) {
    rows.push_back({ProjectKind::Group, !group->expanded, group->id});
    // A folded group keeps its own row, but its terminals get none.
    if (!group->expanded) continue;
    for (const hosts::SavedTerminal* t : terminals)
      if (t->group_id == group->id) rows.push_back({ProjectKind::Terminal, true, t->id});
  }
  for (const hosts::SavedTerminal* t : terminals)
    if (!t->group_id) rows.push_back({ProjectKind::Terminal, false, t->id});
  return rows;
}

std::string shown_folder(std::string_view folder, const std::optional<std::string>& home) {
  if (!home || home->empty() || !folder.starts_with(*home)) return std::string(folder);
  const std::string_view rest = folder.substr(home->size());
  if (rest.empty()) return "~";
  // The home folder "/" itself: every folder lies below it.
  if (home->ends_with('/')) return "~/" + std::string(rest);
  // Matched in the middle of a name: with the home "/home/al", "/home/alice" stays as it is.
  if (rest.front() != '/') return std::string(folder);
  return "~" + std::string(rest);
}

TerminalDisplay terminal_display(const hosts::SavedTerminal& t, const std::optional<std::string>& live_title,
                                 const std::optional<std::string>& home) {
  TerminalDisplay out;
  if (t.renamed)
    out.label = t.name;
  else if (live_title)
    out.label = *live_title;
  else
    out.label = t.title.value_or(t.name);
  if (t.directory) {
    out.full_folder = *t.directory;
    out.folder = shown_folder(*t.directory, home);
  }
  return out;
}

std::optional<ProjectTarget> claim_drop(ProjectNode dragged, ProjectNode row, double fraction) {
  if (same_node(dragged, row)) return std::nullopt;
  if (dragged.kind == row.kind) {
    // `fraction` is how far down the row the pointer is; exactly 0.5 counts as after.
    if (fraction < 0.5) return hosts::DropBefore{row};
    return hosts::DropAfter{row};
  }
  if (dragged.kind == ProjectKind::Terminal) return hosts::DropInto{row.id};
  return std::nullopt;
}

std::string trimmed_name(std::string_view typed) {
  return std::string(base::trim_unicode_white(typed));
}

std::optional<std::string> terminal_name(std::string_view typed) {
  std::string name = trimmed_name(typed);
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<GroupNameProblem> group_name_problem(const hosts::HostData& data, std::string_view trimmed,
                                                   std::optional<Id> renaming) {
  if (trimmed.empty()) return GroupNameProblem::Missing;
  // With no group being renamed, `renaming` is empty and differs from every id, so all groups
  // count.
  const bool taken = std::any_of(data.terminal_groups.begin(), data.terminal_groups.end(),
                                 [&](const hosts::TerminalGroup& g) { return g.name == trimmed && g.id != renaming; });
  if (taken) return GroupNameProblem::Taken;
  return std::nullopt;
}

// Gives a text key, not the text. Open terminals take precedence: 3 terminals with 1 open give the
// open_terminals key.
std::optional<std::string_view> group_delete_detail(std::size_t terminals, std::size_t open) {
  if (terminals == 0) return std::nullopt;
  if (open > 0) return "project.delete_group.open_terminals";
  return "project.delete_group.terminals";
}

}  // namespace korvane::project

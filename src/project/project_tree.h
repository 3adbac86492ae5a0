#pragma once

// The Projects tree as the panel shows it, read from the hosts data: groups by sort order
// then id, each followed by its terminals while it is open, then the terminals in no
// group; what each terminal row shows (its label and folder); where a dragged row may
// land; the name rules of groups; and the detail text a group's deletion asks with.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/data/host_data.h"
#include "hosts/data/moves.h"

namespace korvane::project {

using hosts::Id;
using hosts::ProjectKind;
using hosts::ProjectNode;
using hosts::ProjectTarget;

inline bool same_node(ProjectNode a, ProjectNode b) {
  return a.kind == b.kind && a.id == b.id;
}

struct ProjectRow {
  ProjectKind kind = ProjectKind::Group;
  // A group: folded. A terminal: it lies in a group and is drawn indented.
  bool flag = false;
  Id id = 0;
  bool operator==(const ProjectRow&) const = default;
};

// A terminal whose group is gone has no row.
std::vector<ProjectRow> project_rows(const hosts::HostData& data);

// The folder with the home folder written "~"; a folder that merely starts with the home
// folder's text (another user's "/home/ann2" beside "/home/ann") shows in full.
std::string shown_folder(std::string_view folder, const std::optional<std::string>& home);

struct TerminalDisplay {
  std::string label;
  std::string folder = "~";
  std::optional<std::string> full_folder;  // none: the terminal has no folder
};
// The label is the user's name once renamed, else the live tab title, else the stored
// title, else the name.
TerminalDisplay terminal_display(const hosts::SavedTerminal& terminal, const std::optional<std::string>& live_title,
                                 const std::optional<std::string>& home);

// Where the dragged node lands on a row, given the pointer's height in it (0 at its top,
// 1 at its bottom): beside a row of its own kind (the lower half is after), into a group
// for a terminal. None: the row takes no drop (itself, or a group over a terminal).
std::optional<ProjectTarget> claim_drop(ProjectNode dragged, ProjectNode row, double fraction);

// A group's name, trimmed of Unicode white space at both ends; taken when another group
// (not `renaming`) has exactly that name.
enum class GroupNameProblem : std::uint8_t { Missing, Taken };
std::string trimmed_name(std::string_view typed);
// A terminal's typed name, trimmed; none when blank: its label follows the title again.
std::optional<std::string> terminal_name(std::string_view typed);
std::optional<GroupNameProblem> group_name_problem(const hosts::HostData& data, std::string_view trimmed,
                                                   std::optional<Id> renaming);

// The counted text's base of a group deletion's detail: none for an empty group, the
// "closes its tab" text once one of its terminals is open.
std::optional<std::string_view> group_delete_detail(std::size_t terminals, std::size_t open);

}  // namespace korvane::project

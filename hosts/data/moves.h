#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "hosts/data/host_data.h"

namespace korvane::hosts {

// Snippet tree moves.
enum class NodeKind : std::uint8_t { Category, Snippet };
struct SnippetNode {
  NodeKind kind = NodeKind::Snippet;
  Id id = 0;
};
struct PlaceBefore {
  SnippetNode node;
};
struct PlaceAfter {
  SnippetNode node;
};
struct PlaceInto {
  Id category_id = 0;
};
struct PlaceTopLevel {};
using SnippetPlacement = std::variant<PlaceBefore, PlaceAfter, PlaceInto, PlaceTopLevel>;

// Every category below the given one, each once; the category itself is not listed.
std::vector<Id> category_subtree(const HostData& data, Id category_id);
// Moves a snippet or a category; false when the move is refused or changes nothing.
bool move_snippet_node(HostData& data, SnippetNode node, const SnippetPlacement& placement);

// Saved local terminals and their groups.
enum class ProjectKind : std::uint8_t { Group, Terminal };
struct ProjectNode {
  ProjectKind kind = ProjectKind::Terminal;
  Id id = 0;
};
struct DropBefore {
  ProjectNode node;
};
struct DropAfter {
  ProjectNode node;
};
struct DropInto {
  Id group_id = 0;
};
struct DropAtEnd {};
using ProjectTarget = std::variant<DropBefore, DropAfter, DropInto, DropAtEnd>;

std::vector<SavedTerminal> saved_terminals_in_group(const HostData& data, std::optional<Id> group);
bool move_terminal_node(HostData& data, ProjectNode node, const ProjectTarget& target);

// Turns "Allow old algorithms" on for an SSH host that does not allow them yet and
// remembers its address and port; false for any other host.
bool allow_host_legacy_algorithms(HostData& data, Id host_id);

}  // namespace korvane::hosts

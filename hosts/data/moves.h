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

// Hosts tree moves: a group or a host, dropped beside a peer, into a group, or on the
// empty list (the top level, at the end).
enum class HostNodeKind : std::uint8_t { Group = 0, Host = 1 };
struct HostNode {
  HostNodeKind kind = HostNodeKind::Host;
  Id id = 0;
  bool operator==(const HostNode&) const = default;
};
struct HostDropBeside {
  HostNode peer;
  bool after = false;
};
struct HostDropInto {
  Id group_id = 0;
};
struct HostDropTopLevel {};
using HostDrop = std::variant<HostDropBeside, HostDropInto, HostDropTopLevel>;

// Every group below the given one, each once; the group itself is not listed.
std::vector<Id> group_subtree(const HostData& data, Id group_id);
// Moves a host or a group and writes the tree order; false when the move is refused (a
// group into itself or below itself, a missing node or target) or changes nothing.
// A group dropped beside a host goes to the end of that host's group's subgroups.
bool move_host_node(HostData& data, HostNode node, const HostDrop& drop);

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

// Turns "Allow old algorithms" on for an SSH host, saved or temporary, that does not allow
// them yet, and remembers its address and port for later temporary hosts there; false for
// any other host.
bool allow_host_legacy_algorithms(HostData& data, Id host_id);

}  // namespace korvane::hosts

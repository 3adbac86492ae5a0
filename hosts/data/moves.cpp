/*
 * Moves rows within the snippet tree, the hosts tree and the saved terminals. Each move turns its
 * target into a parent and, for a drop beside a peer, an anchor, and refuses bad targets before
 * any record is touched. It then takes the destination's children in shown order, puts the moved
 * id in its new place and numbers the list from 0. The new order goes to the database after the
 * change in memory, and for snippets and terminals a failed write raises a notice while the move
 * stands. Allowing old algorithms on a host is a separate operation that also remembers the host's
 * address.
 */
#include "hosts/data/moves.h"

#include <algorithm>
#include <set>

#include "hosts/data/host_edit.h"
#include "hosts/data/lookups.h"
#include "hosts/data/snippet_rules.h"
#include "hosts/data/store_ops.h"
#include "hosts/data/store_support.h"
#include "hosts/database/host_writers.h"
#include "hosts/database/writers.h"

namespace korvane::hosts {

using store_detail::find_by_id;

namespace {

// A top-level node and a missing node both give nothing, so a caller has to check `exists` first
// to tell them apart.
std::optional<Id> parent_of(const HostData& d, SnippetNode n) {
  if (n.kind == NodeKind::Category) {
    for (const auto& c : d.snippet_categories)
      if (c.id == n.id) return c.parent_id;
  } else {
    for (const auto& s : d.snippets)
      if (s.id == n.id) return s.category_id;
  }
  return std::nullopt;
}

bool exists(const HostData& d, SnippetNode n) {
  if (n.kind == NodeKind::Category)
    return std::any_of(d.snippet_categories.begin(), d.snippet_categories.end(),
                       [&](const auto& c) { return c.id == n.id; });
  return std::any_of(d.snippets.begin(), d.snippets.end(), [&](const auto& s) { return s.id == n.id; });
}

// The ids of one kind under a parent, in their shown order.
template <class T, class ParentOf>
std::vector<Id> ordered_children(const std::vector<T>& items, std::optional<Id> parent, ParentOf parent_of) {
  std::vector<const T*> picked;
  for (const auto& t : items)
    if (parent_of(t) == parent) picked.push_back(&t);
  // Equal sort orders fall back to name and then id, so the list is well defined even when stored
  // numbers repeat or have gaps.
  std::stable_sort(picked.begin(), picked.end(), [](const T* a, const T* b) {
    if (a->sort_order != b->sort_order) return a->sort_order < b->sort_order;
    return compare_name_then_id(a->name, a->id, b->name, b->id) < 0;
  });
  std::vector<Id> ids;
  for (const T* t : picked) ids.push_back(t->id);
  return ids;
}

// Gives the moved records their parent and positions, stamping those that changed.
template <class T, class SetParent>
void renumber(std::vector<T>& items, const std::vector<Id>& order, Id moved, std::optional<Id> parent,
              SetParent set_parent) {
  // Positions become 0, 1, 2 and so on. Placing s3 before s1 and s2, which stood at 0 and 1, gives
  // s3 0, s1 1 and s2 2, and all three are stamped. A record already at its number with the same
  // parent keeps its stamp.
  for (std::size_t i = 0; i < order.size(); ++i) {
    T* t = find_by_id(items, order[i]);
    if (!t) continue;
    bool changed = t->sort_order != static_cast<std::int64_t>(i);
    t->sort_order = static_cast<std::int64_t>(i);
    // `|=` runs `set_parent` even when the position has already changed; a short-circuiting `||`
    // would skip it and leave the record under its old parent.
    if (t->id == moved) changed |= set_parent(*t, parent);
    if (changed) t->edited_ms = next_edit_stamp(t->edited_ms);
  }
}

}  // namespace

std::vector<Id> category_subtree(const HostData& d, Id category_id) {
  std::vector<Id> out;
  // The start counts as seen from the beginning, so a loop leading back to it neither lists it nor
  // runs forever.
  std::set<Id> seen{category_id};
  std::vector<Id> pending{category_id};
  while (!pending.empty()) {
    // The last category found is expanded first, so the result is grouped by parent but is not the
    // shown order. Callers here only search it for an id.
    Id parent = pending.back();
    pending.pop_back();
    for (const auto& c : d.snippet_categories)
      if (c.parent_id == parent && seen.insert(c.id).second) {
        out.push_back(c.id);
        pending.push_back(c.id);
      }
  }
  return out;
}

bool move_snippet_node(HostData& d, SnippetNode node, const SnippetPlacement& placement) {
  if (!exists(d, node)) return false;
  std::optional<Id> parent;
  std::optional<SnippetNode> anchor;
  bool after = false;
  if (const auto* b = std::get_if<PlaceBefore>(&placement)) {
    anchor = b->node;
  } else if (const auto* a = std::get_if<PlaceAfter>(&placement)) {
    anchor = a->node;
    after = true;
  } else if (const auto* into = std::get_if<PlaceInto>(&placement)) {
    if (!exists(d, SnippetNode{NodeKind::Category, into->category_id})) return false;
    if (node.kind == NodeKind::Category) {
      // `category_subtree` leaves out the category itself, so this case needs its own test. Either
      // move would cut the category off from the top level in a loop.
      if (into->category_id == node.id) return false;
      auto below = category_subtree(d, node.id);
      if (std::find(below.begin(), below.end(), into->category_id) != below.end()) return false;
    }
    parent = into->category_id;
  }
  if (anchor) {
    // Categories and snippets are numbered in separate lists, so only a peer of the same kind
    // marks a position. A node cannot be its own anchor, because its id is taken out of the list
    // before the anchor is searched for.
    if (!exists(d, *anchor) || anchor->kind != node.kind || anchor->id == node.id) return false;
    parent = parent_of(d, *anchor);
    // Standing beside a peer means joining the peer's parent, so that parent must pass the same
    // loop test as a direct `PlaceInto`. A top-level peer has no parent and needs no test.
    if (node.kind == NodeKind::Category && parent) {
      if (*parent == node.id) return false;
      auto below = category_subtree(d, node.id);
      if (std::find(below.begin(), below.end(), *parent) != below.end()) return false;
    }
  }
  // Both orders are read before `renumber` runs, while the node still has its old parent. Only the
  // destination is renumbered later; the siblings left behind keep their numbers, and the gap does
  // not alter their order.
  std::optional<Id> old_parent = parent_of(d, node);
  std::vector<Id> old_order, order;
  if (node.kind == NodeKind::Category) {
    auto p = [](const SnippetCategory& c) { return c.parent_id; };
    old_order = ordered_children(d.snippet_categories, old_parent, p);
    order = ordered_children(d.snippet_categories, parent, p);
  } else {
    auto p = [](const Snippet& s) { return s.category_id; };
    old_order = ordered_children(d.snippets, old_parent, p);
    order = ordered_children(d.snippets, parent, p);
  }
  // The id is taken out first so that a move within one parent does not list it twice. Without an
  // anchor it goes to the end.
  std::erase(order, node.id);
  auto at = order.end();
  if (anchor) {
    at = std::find(order.begin(), order.end(), anchor->id);
    if (after) ++at;
  }
  order.insert(at, node.id);
  // Moving s1 before s2 in {s1, s2} takes s1 out and puts it back in the same place, so the lists
  // match and nothing is stamped or written.
  if (old_parent == parent && old_order == order) return false;
  if (node.kind == NodeKind::Category)
    renumber(d.snippet_categories, order, node.id, parent, [](SnippetCategory& c, std::optional<Id> p) {
      bool changed = c.parent_id != p;
      c.parent_id = p;
      return changed;
    });
  else
    renumber(d.snippets, order, node.id, parent, [](Snippet& s, std::optional<Id> p) {
      bool changed = s.category_id != p;
      s.category_id = p;
      return changed;
    });
  if (d.db)
    if (auto r = write_snippet_tree_order(*d.db, d.snippet_categories, d.snippets); !r)
      finish_data_change(d, NotSavedNotice{StoreOperation::move_snippet_node, r.error().message});
  ++d.change_counter;
  queue_change(d);
  return true;
}

std::vector<Id> group_subtree(const HostData& d, Id group_id) {
  std::vector<Id> out;
  std::set<Id> seen{group_id};
  std::vector<Id> pending{group_id};
  while (!pending.empty()) {
    Id parent = pending.back();
    pending.pop_back();
    for (const auto& g : d.groups)
      if (g.parent_id == parent && seen.insert(g.id).second) {
        out.push_back(g.id);
        pending.push_back(g.id);
      }
  }
  return out;
}

namespace {

bool host_node_exists(const HostData& d, HostNode n) {
  if (n.kind == HostNodeKind::Host) return d.find_host(n.id) != nullptr;
  return std::any_of(d.groups.begin(), d.groups.end(), [&](const Group& g) { return g.id == n.id; });
}

// A host must exist before this is called, since the result of `find_host` is used without a test.
// The callers in `move_host_node` run `host_node_exists` first.
std::optional<Id> host_node_parent(const HostData& d, HostNode n) {
  if (n.kind == HostNodeKind::Host) return d.find_host(n.id)->group_id;
  for (const auto& g : d.groups)
    if (g.id == n.id) return g.parent_id;
  return std::nullopt;
}

}  // namespace

bool move_host_node(HostData& d, HostNode node, const HostDrop& drop) {
  if (!host_node_exists(d, node)) return false;
  std::optional<Id> parent;
  std::optional<Id> anchor;  // a peer of the node's own kind to stand beside
  bool after = false;
  if (const auto* beside = std::get_if<HostDropBeside>(&drop)) {
    if (!host_node_exists(d, beside->peer) || beside->peer == node) return false;
    parent = host_node_parent(d, beside->peer);
    // A peer of the other kind gives a parent but no anchor, as groups and hosts are numbered
    // separately; the node then goes to the end of its own kind and `after` has no effect.
    if (beside->peer.kind == node.kind) {
      anchor = beside->peer.id;
      after = beside->after;
    } else if (node.kind == HostNodeKind::Host) {
      parent = beside->peer.id;  // a host beside a group row goes into that group
    }
  } else if (const auto* into = std::get_if<HostDropInto>(&drop)) {
    if (!host_node_exists(d, {HostNodeKind::Group, into->group_id})) return false;
    parent = into->group_id;
  }
  // The test is on the resolved parent, so it covers drops into a group and beside a row alike.
  // With web inside prod, dropping prod beside a host of web resolves to web, which is below prod,
  // and is refused. A host contains nothing and needs no such test.
  if (node.kind == HostNodeKind::Group && parent) {
    if (*parent == node.id) return false;
    auto below = group_subtree(d, node.id);
    if (std::find(below.begin(), below.end(), *parent) != below.end()) return false;
  }
  const std::optional<Id> old_parent = host_node_parent(d, node);
  std::vector<Id> old_order, order;
  if (node.kind == HostNodeKind::Group) {
    auto p = [](const Group& g) { return g.parent_id; };
    old_order = ordered_children(d.groups, old_parent, p);
    order = ordered_children(d.groups, parent, p);
  } else {
    auto p = [](const Host& h) { return h.group_id; };
    old_order = ordered_children(d.hosts, old_parent, p);
    order = ordered_children(d.hosts, parent, p);
  }
  std::erase(order, node.id);
  auto at = order.end();
  if (anchor) {
    at = std::find(order.begin(), order.end(), *anchor);
    if (after) ++at;
  }
  order.insert(at, node.id);
  // The orders are compared only when the parent stays the same; a new parent is a change in
  // itself.
  if (old_parent == parent && old_order == order) return false;
  if (node.kind == HostNodeKind::Group)
    renumber(d.groups, order, node.id, parent, [](Group& g, std::optional<Id> p) {
      bool changed = g.parent_id != p;
      g.parent_id = p;
      return changed;
    });
  else
    renumber(d.hosts, order, node.id, parent, [](Host& h, std::optional<Id> p) {
      bool changed = h.group_id != p;
      h.group_id = p;
      return changed;
    });
  write_host_tree(d);
  return true;
}

std::vector<SavedTerminal> saved_terminals_in_group(const HostData& d, std::optional<Id> group) {
  std::vector<SavedTerminal> out;
  for (const auto& t : d.saved_terminals)
    if (t.group_id == group) out.push_back(t);
  // Ids break ties between equal sort orders, so the result does not depend on how the list is
  // stored.
  std::sort(out.begin(), out.end(), [](const SavedTerminal& a, const SavedTerminal& b) {
    return a.sort_order != b.sort_order ? a.sort_order < b.sort_order : a.id < b.id;
  });
  return out;
}

bool move_terminal_node(HostData& d, ProjectNode node, const ProjectTarget& target) {
  // Works on a copy, so the stored groups keep their places in the vector and only their sort
  // orders change.
  auto group_order = [&] {
    std::vector<TerminalGroup> groups = d.terminal_groups;
    std::sort(groups.begin(), groups.end(), [](const TerminalGroup& a, const TerminalGroup& b) {
      return a.sort_order != b.sort_order ? a.sort_order < b.sort_order : a.id < b.id;
    });
    std::vector<Id> ids;
    for (const auto& g : groups) ids.push_back(g.id);
    return ids;
  };
  std::optional<ProjectNode> anchor;
  bool after = false;
  if (const auto* b = std::get_if<DropBefore>(&target)) anchor = b->node;
  if (const auto* a = std::get_if<DropAfter>(&target)) {
    anchor = a->node;
    after = true;
  }
  bool changed = false;
  if (node.kind == ProjectKind::Group) {
    // Terminal groups do not nest: a group can only be dropped before or after another group, so
    // `DropInto` and `DropAtEnd` leave no anchor and are refused here.
    if (!anchor || anchor->kind != ProjectKind::Group || anchor->id == node.id) return false;
    if (!find_by_id(d.terminal_groups, node.id) || !find_by_id(d.terminal_groups, anchor->id)) return false;
    std::vector<Id> order = group_order();
    std::vector<Id> before = order;
    std::erase(order, node.id);
    auto at = std::find(order.begin(), order.end(), anchor->id);
    // Both groups were found above and differ, so the anchor is still in the list after the erase
    // and `std::next` has an element to step over.
    order.insert(after ? std::next(at) : at, node.id);
    for (std::size_t i = 0; i < order.size(); ++i) {
      TerminalGroup* g = find_by_id(d.terminal_groups, order[i]);
      changed |= g->sort_order != static_cast<std::int64_t>(i) || before != order;
      g->sort_order = static_cast<std::int64_t>(i);
    }
  } else {
    SavedTerminal* moved = find_by_id(d.saved_terminals, node.id);
    if (!moved) return false;
    // Stays empty for `DropAtEnd`, which takes the terminal out of its group and puts it last
    // among the ungrouped ones.
    std::optional<Id> group;
    if (anchor) {
      if (anchor->kind != ProjectKind::Terminal || anchor->id == node.id) return false;
      SavedTerminal* ref = find_by_id(d.saved_terminals, anchor->id);
      if (!ref) return false;
      group = ref->group_id;
    } else if (const auto* into = std::get_if<DropInto>(&target)) {
      if (!find_by_id(d.terminal_groups, into->group_id)) return false;
      group = into->group_id;
    }
    std::vector<Id> order;
    for (const auto& t : saved_terminals_in_group(d, group))
      if (t.id != node.id) order.push_back(t.id);
    auto at = order.end();
    if (anchor) {
      at = std::find(order.begin(), order.end(), anchor->id);
      if (after) ++at;
    }
    order.insert(at, node.id);
    // Compared before the assignment below, which would otherwise hide a change of group. The
    // position can stay the same when the group changes, for example 0 in both.
    changed = moved->group_id != group;
    moved->group_id = group;
    for (std::size_t i = 0; i < order.size(); ++i) {
      SavedTerminal* t = find_by_id(d.saved_terminals, order[i]);
      changed |= t->sort_order != static_cast<std::int64_t>(i);
      t->sort_order = static_cast<std::int64_t>(i);
    }
  }
  if (!changed) return false;
  if (d.db)
    if (auto r = write_project_order(*d.db, d.terminal_groups, d.saved_terminals); !r)
      finish_data_change(d, NotSavedNotice{StoreOperation::move_terminal_node, r.error().message});
  ++d.change_counter;
  queue_change(d);
  return true;
}

bool allow_host_legacy_algorithms(HostData& d, Id host_id) {
  Host* h = d.find_any_host(host_id);
  // A second call finds the switch already on and returns false, so nothing is stamped or reported
  // twice.
  if (!h || !h->is_ssh() || h->legacy_algorithms) return false;
  h->legacy_algorithms = true;
  // A saved host keeps the choice in its own row; a temporary one goes when it closes, and
  // the address remembers it for the next connection there.
  if (d.find_host(host_id)) {
    h->edited_ms = next_edit_stamp(h->edited_ms);
    store_detail::write_through(d, StoreOperation::legacy_server, [&](Db& db) { return update_host_row(db, *h); });
  }
  // Adding a new address reports a change by itself; for a known address the host still
  // changed, so the change is reported here.
  const bool known = d.legacy_servers.contains(LegacyServer{h->address, h->port});
  add_legacy_server(d, h->address, h->port);
  if (known) store_detail::changed(d);
  return true;
}

}  // namespace korvane::hosts

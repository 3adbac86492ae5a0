#include "host/host_rows.h"

#include <algorithm>
#include <map>
#include <optional>

#include "base/unicode.h"
#include "hosts/data/lookups.h"

namespace korvane::host {
namespace {

using hosts::Id;

std::string host_detail(const hosts::Host& host) {
  std::string out = host.username.empty() ? host.address : host.username + "@" + host.address;
  if (host.is_ssh() && host.port != 22) out += ":" + std::to_string(host.port);
  return out;
}

template <class T>
void sort_children(std::vector<const T*>& items) {
  std::sort(items.begin(), items.end(), [](const T* a, const T* b) {
    if (a->sort_order != b->sort_order) return a->sort_order < b->sort_order;
    return hosts::name_then_id_less(a->name, a->id, b->name, b->id);
  });
}

struct Tree {
  std::map<std::optional<Id>, std::vector<const hosts::Group*>> groups;
  std::map<std::optional<Id>, std::vector<const hosts::Host*>> hosts;
};

// Whether the group holds a shown host somewhere below it; marks the groups that do.
bool mark_shown(const Tree& tree, std::optional<Id> parent, std::map<Id, bool>& shown, int depth_left) {
  bool any = false;
  if (auto it = tree.hosts.find(parent); it != tree.hosts.end()) any = !it->second.empty();
  if (depth_left == 0) return any;
  if (auto it = tree.groups.find(parent); it != tree.groups.end())
    for (const auto* g : it->second) {
      bool below = mark_shown(tree, g->id, shown, depth_left - 1);
      shown[g->id] = below;
      any |= below;
    }
  return any;
}

void append_rows(const Tree& tree, std::optional<Id> parent, int depth, bool searching,
                 const std::map<Id, bool>& shown, std::vector<HostRow>& out, int depth_left) {
  if (depth_left == 0) return;  // a parent loop in damaged data ends here
  if (auto it = tree.groups.find(parent); it != tree.groups.end())
    for (const auto* g : it->second) {
      if (searching) {
        auto seen = shown.find(g->id);
        if (seen == shown.end() || !seen->second) continue;
      }
      const bool open = searching || g->expanded;
      out.push_back({{hosts::HostNodeKind::Group, g->id}, depth, open, g->name, {}});
      if (open) append_rows(tree, g->id, depth + 1, searching, shown, out, depth_left - 1);
    }
  if (auto it = tree.hosts.find(parent); it != tree.hosts.end())
    for (const auto* h : it->second)
      out.push_back({{hosts::HostNodeKind::Host, h->id}, depth, false, h->name.empty() ? h->address : h->name,
                     host_detail(*h)});
}

bool contains_lowered(const hosts::Host& host, const std::string& needle) {
  for (const std::string* field : {&host.name, &host.address, &host.username})
    if (base::unicode_lower(*field).find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace

bool host_matches_search(const hosts::Host& host, std::string_view search) {
  const std::string needle = base::unicode_lower(base::trim_unicode_white(search));
  return needle.empty() || contains_lowered(host, needle);
}

std::vector<HostRow> build_host_rows(const hosts::HostData& data, std::string_view search) {
  const std::string needle = base::unicode_lower(base::trim_unicode_white(search));
  const bool searching = !needle.empty();
  Tree tree;
  std::map<Id, bool> known;
  for (const auto& g : data.groups) known[g.id] = true;
  // A group or host whose parent is gone shows at the top level rather than nowhere.
  auto place = [&](std::optional<Id> parent) { return parent && known.contains(*parent) ? parent : std::nullopt; };
  for (const auto& g : data.groups) tree.groups[place(g.parent_id)].push_back(&g);
  for (const auto& h : data.hosts) {
    if (searching && !contains_lowered(h, needle)) continue;
    tree.hosts[place(h.group_id)].push_back(&h);
  }
  for (auto& [parent, list] : tree.groups) sort_children(list);
  for (auto& [parent, list] : tree.hosts) sort_children(list);
  const int limit = static_cast<int>(data.groups.size()) + 1;
  std::map<Id, bool> shown;
  if (searching) mark_shown(tree, std::nullopt, shown, limit);
  std::vector<HostRow> rows;
  rows.reserve(data.groups.size() + data.hosts.size());
  append_rows(tree, std::nullopt, 0, searching, shown, rows, limit);
  return rows;
}

}  // namespace korvane::host

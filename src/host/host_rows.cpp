#include "host/host_rows.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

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

// Most names and addresses are ASCII, which lowers byte by byte; ICU only for the rest.
void append_lowered(std::string& out, std::string_view text) {
  const std::size_t at = out.size();
  out.append(text);
  unsigned char high = 0;
  for (auto it = out.begin() + static_cast<std::ptrdiff_t>(at); it != out.end(); ++it) {
    const auto c = static_cast<unsigned char>(*it);
    high |= c & 0x80;
    if (static_cast<unsigned>(c - 'A') < 26u) *it = static_cast<char>(c + ('a' - 'A'));
  }
  if (!high) return;
  out.resize(at);
  out += base::unicode_lower(text);
}

std::string lowered(std::string_view text) {
  std::string out;
  append_lowered(out, text);
  return out;
}

std::string needle_of(std::string_view search) {
  return lowered(base::trim_unicode_white(search));
}

template <class T>
void sort_children(std::vector<const T*>& items) {
  std::sort(items.begin(), items.end(), [](const T* a, const T* b) {
    if (a->sort_order != b->sort_order) return a->sort_order < b->sort_order;
    return hosts::name_then_id_less(a->name, a->id, b->name, b->id);
  });
}

}  // namespace

struct HostTree::Builder {
  struct Children {
    std::vector<const hosts::Group*> groups;
    std::vector<const hosts::Host*> hosts;
  };
  HostTree& tree;
  std::unordered_map<Id, std::size_t> slot;  // a group's place in `children`; the top level is last
  std::vector<Children> children;

  Builder(HostTree& t, const hosts::HostData& data) : tree(t), children(data.groups.size() + 1) {
    for (std::size_t i = 0; i < data.groups.size(); ++i) slot.emplace(data.groups[i].id, i);
    // A group or host whose parent is gone shows at the top level rather than nowhere.
    auto place = [&](std::optional<Id> parent) -> Children& {
      auto it = parent ? slot.find(*parent) : slot.end();
      return children[it == slot.end() ? data.groups.size() : it->second];
    };
    for (const auto& g : data.groups) place(g.parent_id).groups.push_back(&g);
    for (const auto& h : data.hosts) place(h.group_id).hosts.push_back(&h);
    for (auto& c : children) {
      sort_children(c.groups);
      sort_children(c.hosts);
    }
    const std::size_t count = data.groups.size() + data.hosts.size();
    tree.entries_.reserve(count);
    tree.end_.reserve(count);
    tree.parent_.reserve(count);
    tree.spans_.reserve(count);
    // The room is a guess, because one more pass over the hosts to measure them costs more
    // than growing once more.
    tree.keys_.reserve(data.hosts.size() * 32);
    // Groups in a parent loop hang under no top-level group and are never reached.
    add_children(children.back(), 0, -1);
  }

  void add_children(const Children& under, int depth, std::int32_t parent) {
    for (const auto* g : under.groups) {
      const auto at = static_cast<std::int32_t>(tree.entries_.size());
      push({{hosts::HostNodeKind::Group, g->id}, depth, g->expanded, g->name, {}}, parent, {});
      add_children(children[slot.at(g->id)], depth + 1, at);
      tree.end_[static_cast<std::size_t>(at)] = static_cast<std::uint32_t>(tree.entries_.size());
    }
    for (const auto* h : under.hosts) {
      push({{hosts::HostNodeKind::Host, h->id}, depth, false, h->name.empty() ? h->address : h->name, host_detail(*h)},
           parent, key_of(*h));
    }
  }

  KeySpan key_of(const hosts::Host& host) {
    std::string& keys = tree.keys_;
    KeySpan span;
    span.begin = static_cast<std::uint32_t>(keys.size());
    auto field = [&](const std::string& text) {
      append_lowered(keys, text);
      keys += '\0';
      return static_cast<std::uint32_t>(keys.size());
    };
    span.name_end = field(host.name);
    span.address_end = field(host.address);
    span.end = field(host.username);
    return span;
  }

  void push(HostRow row, std::int32_t parent, KeySpan span) {
    tree.entries_.push_back(std::move(row));
    tree.end_.push_back(static_cast<std::uint32_t>(tree.entries_.size()));
    tree.parent_.push_back(parent);
    tree.spans_.push_back(span);
  }
};

HostTree::HostTree(const hosts::HostData& data) {
  Builder(*this, data);
}

namespace {

// A hit must lie inside one field: the NUL that ends a field is never part of one.
// Offsets are within `text`, which holds one host's fields.
bool key_contains(std::string_view text, std::size_t name_end, std::size_t address_end, std::string_view needle) {
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
    const std::size_t field_end = at < name_end ? name_end : at < address_end ? address_end : text.size();
    if (at + needle.size() < field_end) return true;
  }
  return false;
}

}  // namespace

std::vector<std::uint32_t> HostTree::shown(std::string_view search) const {
  const std::string needle = needle_of(search);
  const auto count = static_cast<std::uint32_t>(entries_.size());
  std::vector<std::uint32_t> out;
  if (needle.empty()) {
    for (std::uint32_t i = 0; i < count;) {
      out.push_back(i);
      const HostRow& row = entries_[i];
      i = row.node.kind == hosts::HostNodeKind::Group && !row.expanded ? end_[i] : i + 1;
    }
    return out;
  }
  // A group shows when a match lies somewhere below it.
  std::vector<char> hit(count, 0);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (entries_[i].node.kind != hosts::HostNodeKind::Host) continue;
    const KeySpan& span = spans_[i];
    const std::string_view text(keys_.data() + span.begin, span.end - span.begin);
    if (!key_contains(text, span.name_end - span.begin, span.address_end - span.begin, needle)) continue;
    hit[i] = 1;
    for (std::int32_t g = parent_[i]; g >= 0 && !hit[static_cast<std::size_t>(g)];
         g = parent_[static_cast<std::size_t>(g)])
      hit[static_cast<std::size_t>(g)] = 1;
  }
  for (std::uint32_t i = 0; i < count;) {
    if (hit[i]) {
      out.push_back(i++);
    } else {
      i = end_[i];
    }
  }
  return out;
}

bool host_matches_search(const hosts::Host& host, std::string_view search) {
  const std::string needle = needle_of(search);
  if (needle.empty()) return true;
  for (const std::string* field : {&host.name, &host.address, &host.username})
    if (lowered(*field).find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace korvane::host

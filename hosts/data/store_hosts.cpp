/*
 * Changes hosts, groups and bookmarks in memory, passes the matching row writer to write_through,
 * and then reports the change with changed or queue_change. A missing target, and in several
 * setters an equal value, returns before anything is touched. Functions that look a host up with
 * find_any_host also serve temporary hosts, whose changes stay in memory and skip the database.
 * Deletions must also clear what memory holds about the gone host or group, and they queue the
 * release of its secrets before the write.
 */
#include "hosts/data/store_ops.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "base/try.h"
#include "hosts/data/host_edit.h"
#include "hosts/data/store_support.h"
#include "hosts/database/host_writers.h"
#include "hosts/database/writers.h"
#include "hosts/model/host_rules.h"
#include "hosts/model/ids.h"
#include "hosts/secrets/host_secrets.h"
#include "sync/record_data.h"

namespace korvane::hosts {

using namespace store_detail;

namespace {
// Forgets what memory keeps about a host that is gone (the database cascades by itself).
void forget_host(HostData& d, Id id) {
  std::erase_if(d.forwards, [&](const Forward& f) { return f.host_id == id; });
  std::erase(d.recent, id);
  std::erase_if(d.snippets, [&](const Snippet& s) {
    const auto* h = std::get_if<ScopeHost>(&s.scope);
    return h && h->host_id == id;
  });
  // The key starts with the host id, so the lists of both sides go. Erasing yields the next valid
  // iterator, which is why the loop header does not advance.
  for (auto it = d.bookmarks.begin(); it != d.bookmarks.end();)
    it = it->first.first == id ? d.bookmarks.erase(it) : std::next(it);
  for (auto it = d.bookmark_orders.begin(); it != d.bookmark_orders.end();)
    it = std::get<0>(it->first) == id ? d.bookmark_orders.erase(it) : std::next(it);
  // A jump route keeps the place of the lost host as an empty hop instead of closing the gap: a
  // chain of 3, 7, 9 without host 7 becomes 3, none, 9.
  for (auto& h : d.hosts)
    if (auto* jump = std::get_if<RouteJump>(&h.route))
      for (auto& hop : jump->chain)
        if (hop == id) hop.reset();
}
}  // namespace

std::optional<Id> add_host(HostData& d, HostInput input) {
  auto settled = settle_credential_link(d.credentials, std::move(input));
  Host host = new_host_record(std::move(settled.input), d.next.hosts);
  // Refused before the id counter or the host list changes, so bad addresses use up no id.
  if (!check_host_addresses(host)) return std::nullopt;
  host.public_id = new_unique_host_public_id(d);
  host.username_follows_credential = settled.username_follows_credential;
  // The new host goes last in its group: after a highest order of 4 it gets 5, and in an empty
  // group 0.
  const auto highest = d.host_index.highest_order(d.hosts, host.group_id);
  host.sort_order = highest ? *highest + 1 : 0;
  host.edited_ms = fresh_stamp();
  ++d.next.hosts;
  d.hosts.push_back(host);
  write_through(d, StoreOperation::new_host, [&](Db& db) { return insert_host_row(db, host); });
  changed(d);
  return host.id;
}

bool save_host(HostData& d, Id id, HostInput input) {
  const Host* current = d.find_host(id);
  if (!current) return false;
  // A copy, because the input is applied to the stored record and the secrets to release follow
  // from comparing the old host with the new one.
  const Host before = *current;
  if (!apply_host_input(d, id, std::move(input))) return false;
  const Host* host = d.find_host(id);
  queue_released_host_secrets(d, before, host);
  write_through(d, StoreOperation::save_host, [&](Db& db) { return update_host_row(db, *host); });
  queue_change(d);
  return true;
}

bool delete_host(HostData& d, Id id) {
  const Host* host = d.find_host(id);
  if (!host) return false;
  // Has to come before the erase, which leaves the host pointer dangling.
  queue_released_host_secrets(d, *host, nullptr);
  erase_by_id(d.hosts, id);
  forget_host(d, id);
  write_through(d, StoreOperation::delete_host, [&](Db& db) { return delete_host_row(db, id); });
  changed(d);
  return true;
}

std::optional<Id> duplicate_host(HostData& d, Id id, std::string name) {
  auto [ok, copy_id] = duplicate_host_record(d, id, std::move(name));
  if (!ok) return std::nullopt;
  const Host* copy = d.find_host(copy_id);
  // The order of the whole tree is written along with the new row, and a failed insert ends the
  // callback before the order is written.
  write_through(d, StoreOperation::duplicate_host, [&](Db& db) -> DbResult<void> {
    KORVANE_TRY_VOID(insert_host_row(db, *copy));
    return write_tree_order(db, d.groups, d.hosts);
  });
  queue_change(d);
  return copy_id;
}

void mark_host_connected(HostData& d, Id id) {
  if (!d.find_host(id)) return;
  // Removed first so that a reconnected host moves to the front and is not listed twice: 4, 7, 2
  // becomes 7, 4, 2 when host 7 connects. The list is cut to ten afterwards.
  std::erase(d.recent, id);
  d.recent.insert(d.recent.begin(), id);
  if (d.recent.size() > 10) d.recent.resize(10);
  auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A system clock set before 1970 gives negative seconds, which are stored as 0.
  write_through(d, StoreOperation::recent, [&](Db& db) { return write_last_connected(db, id, secs < 0 ? 0 : secs); });
  changed(d);
}

void set_host_os(HostData& d, Id id, std::optional<OsKind> os) {
  Host* h = d.find_any_host(id);
  if (!h) return;
  h->os = os;
  if (!d.is_temporary_host(id))
    write_through(d, StoreOperation::host_os, [&](Db& db) { return write_host_os(db, id, os); });
  changed(d);
}

void set_host_sidebar_tool(HostData& d, Id id, std::optional<std::string> tool) {
  Host* h = d.find_any_host(id);
  // An equal value returns here, so choosing the same tool again causes neither a write nor a
  // change report.
  if (!h || h->sidebar_tool == tool) return;
  h->sidebar_tool = std::move(tool);
  // A temporary host keeps its choice in memory only.
  if (!d.is_temporary_host(id))
    write_through(d, StoreOperation::sidebar_tool,
                  [&](Db& db) { return write_host_sidebar_tool(db, id, h->sidebar_tool); });
  changed(d);
}

void set_host_directory_follow(HostData& d, Id id, std::optional<bool> follow) {
  // Looks among the saved hosts, so unlike the two setters above this one does nothing for a
  // temporary host.
  Host* h = d.find_host(id);
  if (!h || h->directory_follow == follow) return;
  h->directory_follow = follow;
  write_through(d, StoreOperation::directory_follow,
                [&](Db& db) { return write_host_directory_follow(db, id, follow); });
  changed(d);
}

void set_host_sync_browsing(HostData& d, Id id, bool on) {
  Host* h = d.find_host(id);
  if (!h || h->sync_browsing == on) return;
  h->sync_browsing = on;
  write_through(d, StoreOperation::sync_browsing, [&](Db& db) { return write_host_sync_browsing(db, id, on); });
  changed(d);
}

void set_history_file(HostData& d, Id id, std::optional<std::string> path) {
  Host* h = d.find_host(id);
  if (!h || h->history_file == path) return;
  // Clearing the path is allowed for every saved host; setting one needs an SSH host and a path
  // that the sync rules accept.
  if (path && (!h->is_ssh() || !sync::is_valid_history_file(*path))) return;
  h->history_file = std::move(path);
  // This setting moves the edit stamp, which the sidebar tool, directory follow and sync browsing
  // do not. The stamp is written with the path so that the row and memory agree.
  h->edited_ms = next_edit_stamp(h->edited_ms);
  write_through(d, StoreOperation::history_file,
                [&](Db& db) { return write_host_history_file(db, id, h->history_file, h->edited_ms); });
  changed(d);
}

Id add_group(HostData& d, std::string name, std::optional<Id> parent) {
  Group g;
  g.id = d.next.groups++;
  g.name = std::move(name);
  g.parent_id = parent;
  // Starting at -1 gives the first group under a parent the order 0; siblings at 0 and 3 lead to
  // 4.
  std::int64_t order = -1;
  for (const auto& o : d.groups)
    if (o.parent_id == parent) order = std::max(order, o.sort_order);
  g.sort_order = order + 1;
  g.sync_id = new_unique_sync_id(d.groups);
  g.edited_ms = fresh_stamp();
  d.groups.push_back(g);
  write_through(d, StoreOperation::new_group, [&](Db& db) { return insert_group_row(db, g); });
  changed(d);
  return g.id;
}

bool rename_group(HostData& d, Id id, std::string name) {
  Group* g = find_by_id(d.groups, id);
  if (!g) return false;
  g->name = std::move(name);
  g->edited_ms = next_edit_stamp(g->edited_ms);
  write_through(d, StoreOperation::save_group, [&](Db& db) { return update_group_row(db, *g); });
  changed(d);
  return true;
}

bool delete_group(HostData& d, Id id) {
  if (!find_by_id(d.groups, id)) return false;
  std::set<Id> gone{id};
  // Groups may stand in any order, so the passes repeat until one finds nothing new. With group 3
  // (under 2) listed before group 2 (under 1), deleting 1 finds 2 in the first pass and 3 in the
  // second. Since a known id does not count as growth, the loop ends even if parents form a
  // circle.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& g : d.groups)
      if (g.parent_id && gone.contains(*g.parent_id) && gone.insert(g.id).second) grew = true;
  }
  // Copies, since the secrets are released after the records have been erased.
  std::vector<Host> hosts_gone;
  for (const auto& h : d.hosts)
    if (h.group_id && gone.contains(*h.group_id)) hosts_gone.push_back(h);
  std::erase_if(d.groups, [&](const Group& g) { return gone.contains(g.id); });
  for (const Host& h : hosts_gone) {
    erase_by_id(d.hosts, h.id);
    forget_host(d, h.id);
  }
  // Only once they are all gone, so that hosts leaving together do not keep each other's secrets.
  for (const Host& h : hosts_gone) queue_released_host_secrets(d, h, nullptr);
  std::erase_if(d.snippets, [&](const Snippet& s) {
    const auto* g = std::get_if<ScopeGroup>(&s.scope);
    return g && gone.contains(g->group_id);
  });
  // Just the id of the requested group goes to the writer, so the subgroups and hosts dropped
  // above have to fall with that row in the database.
  write_through(d, StoreOperation::delete_group, [&](Db& db) { return delete_group_row(db, id); });
  changed(d);
  return true;
}

void set_group_expanded(HostData& d, Id id, bool expanded) {
  Group* g = find_by_id(d.groups, id);
  if (!g || g->expanded == expanded) return;
  g->expanded = expanded;
  write_through(d, StoreOperation::group_expanded, [&](Db& db) { return write_group_expanded(db, id, expanded); });
  changed(d);
}

void set_all_groups_expanded(HostData& d, bool expanded) {
  for (auto& g : d.groups) g.expanded = expanded;
  write_through(d, StoreOperation::all_groups_expanded,
                [&](Db& db) { return write_all_groups_expanded(db, expanded); });
  changed(d);
}

void write_host_tree(HostData& d) {
  // The caller has moved hosts between groups and renumbered them.
  d.host_index.forget();
  write_through(d, StoreOperation::move_node, [&](Db& db) { return write_tree_order(db, d.groups, d.hosts); });
  changed(d);
}

bool add_bookmark(HostData& d, Id host_id, Side side, std::string path) {
  if (!d.find_any_host(host_id) || path.empty()) return false;
  // Decides about the write below: a temporary host gets its bookmark in memory alone.
  const bool saved = d.find_host(host_id) != nullptr;
  auto& list = d.bookmarks[{host_id, side}];
  if (std::find(list.begin(), list.end(), path) != list.end()) return false;
  // Counts from the highest order and not from the list's length, because deletions leave gaps:
  // with orders 0 and 2 left, the length would give 2 a second time, while this gives 3.
  std::int64_t order = -1;
  for (const auto& p : list) order = std::max(order, d.bookmark_orders[{host_id, side, p}].sort_order);
  Bookmark b{host_id, side, path, order + 1, fresh_stamp()};
  list.push_back(path);
  // The list holds just the paths; order and stamp live in this second map under the same path, so
  // both have to change together.
  d.bookmark_orders[{host_id, side, path}] = BookmarkOrder{b.sort_order, b.edited_ms};
  if (saved) write_through(d, StoreOperation::add_bookmark, [&](Db& db) { return insert_bookmark_row(db, b); });
  changed(d);
  return true;
}

bool delete_bookmark(HostData& d, Id host_id, Side side, std::string_view path) {
  // Uses find because indexing the map would leave an empty list behind for a host without
  // bookmarks.
  auto it = d.bookmarks.find({host_id, side});
  if (it == d.bookmarks.end()) return false;
  auto pos = std::find(it->second.begin(), it->second.end(), path);
  if (pos == it->second.end()) return false;
  it->second.erase(pos);
  d.bookmark_orders.erase({host_id, side, std::string(path)});
  if (d.find_host(host_id))
    write_through(d, StoreOperation::delete_bookmark,
                  [&](Db& db) { return delete_bookmark_row(db, host_id, side, path); });
  changed(d);
  return true;
}

bool move_bookmark(HostData& d, Id host_id, Side side, std::string_view path, size_t target) {
  auto it = d.bookmarks.find({host_id, side});
  if (it == d.bookmarks.end() || it->second.empty()) return false;
  auto& list = it->second;
  auto pos = std::find(list.begin(), list.end(), path);
  if (pos == list.end()) return false;
  size_t from = static_cast<size_t>(pos - list.begin());
  // The target is the index in the finished list, and one past the end means the last place.
  // Moving a in a, b, c to 1 gives b, a, c, and moving it to 9 gives b, c, a.
  target = std::min(target, list.size() - 1);
  if (from == target) return false;
  std::string moved = std::move(*pos);
  list.erase(pos);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(target), std::move(moved));
  std::vector<Bookmark> rows;
  // Renumbers the whole list from 0, which also closes gaps left by deletions. Each bookmark gets
  // a new stamp, even one that kept its place.
  for (size_t i = 0; i < list.size(); ++i) {
    auto& order = d.bookmark_orders[{host_id, side, list[i]}];
    order.sort_order = static_cast<std::int64_t>(i);
    order.edited_ms = next_edit_stamp(order.edited_ms);
    rows.push_back(Bookmark{host_id, side, list[i], order.sort_order, order.edited_ms});
  }
  if (d.find_host(host_id))
    write_through(d, StoreOperation::bookmark_order,
                  [&](Db& db) { return write_bookmark_order(db, host_id, side, rows); });
  changed(d);
  return true;
}

}  // namespace korvane::hosts

/*
 * Builds the complete in-memory hosts data from an open database. Hosts are read before their
 * jumps and login rules, which are joined to them by id through an index of list positions.
 * Bookmarks, pending marks and legacy servers wait in local lists until the reading is over; then
 * they are filed, credential links are settled and the next free ids are worked out. An error at
 * any read abandons the load, and the connection passes to the result only after everything has
 * succeeded.
 */
#include "hosts/database/load.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "base/try.h"
#include "hosts/database/tables.h"
#include "hosts/model/host_rules.h"

namespace korvane::hosts {
namespace {

// Prepares `sql` and hands every row to `each`, which returns a DbResult<void>.
template <class F>
DbResult<void> for_each_row(Db& db, std::string_view sql, F&& each) {
  KORVANE_TRY(stmt, db.prepare(sql));
  // The callback gets the statement itself, standing on the current row. The next step moves it
  // on, so the callback has to take out what it needs before it returns. An error from the
  // callback ends the loop like one from SQLite.
  for (;;) {
    KORVANE_TRY(more, stmt.step());
    if (!more) return {};
    KORVANE_TRY_VOID(each(stmt));
  }
}

// Collects the records of a table's rows in its load order, skipping the rows that hold
// codes this program does not know.
template <class R>
DbResult<void> collect(Db& db, const Table<R>& table, std::vector<R>& out) {
  return for_each_row(db, select_sql(table), [&](const Statement& row) -> DbResult<void> {
    KORVANE_TRY(record, decode_row(row, table));
    // An error from decode_row stops the load, whereas an empty result drops just this row.
    if (record) out.push_back(std::move(*record));
    return {};
  });
}

// Each host is filled where it stands in its list, so that no host is moved on the way.
DbResult<void> collect_hosts(Db& db, std::vector<Host>& hosts) {
  return for_each_row(db, select_sql(kHostTable), [&](const Statement& row) -> DbResult<void> {
    HostRow stored;
    // Read before the list grows, so a row that fails to read adds no half-filled host.
    KORVANE_TRY_VOID(read_row(row, kHostTable, stored));
    fill_host(std::move(stored), hosts.emplace_back());
    return {};
  });
}

// Maps ids to positions in the list, not to pointers. The positions hold as long as hosts are
// neither reordered nor removed; should an id occur twice, the first host keeps it.
std::unordered_map<Id, size_t> index_hosts(const std::vector<Host>& hosts) {
  std::unordered_map<Id, size_t> index;
  index.reserve(hosts.size());
  for (size_t i = 0; i < hosts.size(); ++i) index.emplace(hosts[i].id, i);
  return index;
}

// Gives one more than the largest id in the list, or 1 for an empty list. Gaps are not reused: ids
// 3, 7 and 42 give 43.
template <class T>
Id next_id(const std::vector<T>& items) {
  std::uint64_t max = 0;
  bool any = false;
  for (const auto& item : items) {
    auto v = static_cast<std::uint64_t>(item.id);
    if (!any || v > max) max = v;
    any = true;
  }
  return any ? static_cast<Id>(max + 1) : 1;
}

// Lets settle_credential_link decide which credential, username and password mode the host ends up
// with, by passing it an input that holds just those fields and the protocol. It looks links up in
// the credentials given, so these must be loaded already.
void repair_credential_link(const std::vector<Credential>& credentials, Host& host) {
  // Without a credential there is nothing to settle.
  if (!host.credential_id) {
    host.username_follows_credential = false;
    return;
  }
  // Only the fields the link settles go through it. Copying every host's whole input would
  // cost the load more than reading the hosts does.
  HostInput link;
  // Moved out, so host.username must not be read until the settled name is put back below.
  link.username = std::move(host.username);
  link.no_password = host.no_password;
  link.credential_id = host.credential_id;
  link.protocol = host.protocol;
  auto settled = settle_credential_link(credentials, std::move(link));
  host.credential_id = settled.input.credential_id;
  host.username = std::move(settled.input.username);
  host.no_password = settled.input.no_password;
  host.username_follows_credential = settled.username_follows_credential;
}

// Files the bookmarks, read in their stored order, under their host and side (in that
// order) and under their host, side and path. Sorted first, so that every insert goes
// right after the one before instead of searching the trees.
void file_bookmarks(std::vector<Bookmark>& bookmarks, HostData& d) {
  auto place = [](const Bookmark& a, const Bookmark& b) {
    return std::tie(a.host_id, a.side) < std::tie(b.host_id, b.side);
  };
  // Has to be stable: bookmarks of one host and side keep the order they were read in, and that
  // becomes the order of the path list.
  std::stable_sort(bookmarks.begin(), bookmarks.end(), place);
  for (auto b = bookmarks.begin(); b != bookmarks.end();) {
    auto end = std::find_if(b, bookmarks.end(), [&](const Bookmark& x) { return place(*b, x); });
    auto& paths =
        d.bookmarks.emplace_hint(d.bookmarks.end(), std::pair{b->host_id, b->side}, std::vector<std::string>{})->second;
    for (auto it = b; it != end; ++it) paths.push_back(it->path);
    // The path lists are filled by now, so the stored order may be given up. The second map is
    // keyed by path as well and needs ascending paths for its end hint to fit: /z, /a, /b is
    // listed in that order but inserted here as /a, /b, /z.
    std::sort(b, end, [](const Bookmark& x, const Bookmark& y) { return x.path < y.path; });
    // The path can be moved out because the list above took a copy; host and side stay readable.
    for (auto it = b; it != end; ++it)
      d.bookmark_orders.emplace_hint(d.bookmark_orders.end(), std::tuple{it->host_id, it->side, std::move(it->path)},
                                     BookmarkOrder{it->sort_order, it->edited_ms});
    b = end;
  }
}

DbResult<void> load_into(Db& db, HostData& d) {
  {
    // Room for every host at once, and for as many again as half of them: growing the
    // list would move each host many times, and the first host added after the load
    // would move them all.
    KORVANE_TRY(count, db.prepare("SELECT COUNT(*) FROM hosts"));
    KORVANE_TRY(row, count.step());
    if (row) {
      KORVANE_TRY(hosts, count.count(0));
      // For 100 hosts this reserves 100 + 50 + 16 = 166 places.
      d.hosts.reserve(std::size_t{hosts} + hosts / 2 + 16);
    }
  }
  KORVANE_TRY_VOID(collect(db, kGroupTable, d.groups));
  KORVANE_TRY_VOID(collect_hosts(db, d.hosts));

  auto index = index_hosts(d.hosts);
  // Sorting by position makes appending enough to rebuild each chain. Just the order counts, so
  // positions 0, 5 and 9 give a chain of three.
  KORVANE_TRY_VOID(for_each_row(db, "SELECT host_id, jump_id FROM host_jumps ORDER BY host_id, position",
                                [&](const Statement& row) -> DbResult<void> {
                                  KORVANE_TRY(host_id, row.integer(0));
                                  KORVANE_TRY(jump_id, row.opt_integer(1));
                                  auto it = index.find(host_id);
                                  if (it == index.end()) return {};
                                  // Rows are passed over when their host is not in the list or its
                                  // route is not a jump, so leftovers do no more than take up
                                  // space in the table.
                                  if (auto* jump = std::get_if<RouteJump>(&d.hosts[it->second].route))
                                    jump->chain.push_back(jump_id);
                                  return {};
                                }));
  index = index_hosts(d.hosts);
  KORVANE_TRY_VOID(for_each_row(
      db, "SELECT host_id, rule_id, expect, send, hidden FROM login_rules ORDER BY host_id, position",
      [&](const Statement& row) -> DbResult<void> {
        KORVANE_TRY(host_id, row.integer(0));
        KORVANE_TRY(rule_id, row.text(1));
        KORVANE_TRY(expect, row.text(2));
        KORVANE_TRY(send, row.text(3));
        KORVANE_TRY(hidden, row.flag(4));
        auto it = index.find(host_id);
        if (it == index.end()) return {};
        Host& host = d.hosts[it->second];
        // Login rules belong to telnet hosts alone; rows stored for other protocols are ignored.
        if (!host.is_telnet()) return {};
        host.login_rules.push_back(LoginRule{std::move(rule_id), std::move(expect), std::move(send), hidden});
        return {};
      }));
  KORVANE_TRY_VOID(for_each_row(db,
                                "SELECT id FROM hosts WHERE last_connected_at IS NOT NULL ORDER BY last_connected_at "
                                "DESC, id DESC",
                                [&](const Statement& row) -> DbResult<void> {
                                  KORVANE_TRY(id, row.integer(0));
                                  d.recent.push_back(id);
                                  return {};
                                }));
  // The list is sorted newest first, so cutting the tail keeps the ten latest connections.
  if (d.recent.size() > 10) d.recent.resize(10);

  std::vector<Bookmark> bookmarks;
  KORVANE_TRY_VOID(collect(db, kBookmarkTable, bookmarks));
  KORVANE_TRY_VOID(collect(db, kForwardTable, d.forwards));
  KORVANE_TRY_VOID(collect(db, kCredentialTable, d.credentials));
  KORVANE_TRY_VOID(collect(db, kSnippetCategoryTable, d.snippet_categories));
  KORVANE_TRY_VOID(collect(db, kSnippetTable, d.snippets));
  KORVANE_TRY_VOID(collect(db, kTerminalGroupTable, d.terminal_groups));
  KORVANE_TRY_VOID(collect(db, kSavedTerminalTable, d.saved_terminals));
  KORVANE_TRY_VOID(for_each_row(db, "SELECT terminal_id, front FROM saved_terminal_tabs ORDER BY position",
                                [&](const Statement& row) -> DbResult<void> {
                                  KORVANE_TRY(id, row.integer(0));
                                  KORVANE_TRY(front, row.flag(1));
                                  d.terminal_tabs.push_back(SavedTerminalTab{id, front});
                                  return {};
                                }));
  KORVANE_TRY_VOID(
      for_each_row(db, "SELECT kind, id, edited_ms FROM secret_edits", [&](const Statement& row) -> DbResult<void> {
        KORVANE_TRY(kind, row.text(0));
        KORVANE_TRY(id, row.text(1));
        KORVANE_TRY(edited, row.integer(2));
        d.secret_edits[{std::move(kind), std::move(id)}] = edited;
        return {};
      }));
  std::vector<std::pair<std::string, std::string>> pending;
  KORVANE_TRY_VOID(for_each_row(db, "SELECT kind, id FROM sync_pending ORDER BY kind, id",
                                [&](const Statement& row) -> DbResult<void> {
                                  KORVANE_TRY(kind, row.text(0));
                                  KORVANE_TRY(id, row.text(1));
                                  pending.emplace_back(std::move(kind), std::move(id));
                                  return {};
                                }));
  std::vector<LegacyServer> legacy;
  KORVANE_TRY_VOID(for_each_row(db, "SELECT address, port FROM legacy_servers ORDER BY address, port",
                                [&](const Statement& row) -> DbResult<void> {
                                  KORVANE_TRY(address, row.text(0));
                                  KORVANE_TRY(port, row.port(1));
                                  legacy.push_back(LegacyServer{std::move(address), port});
                                  return {};
                                }));
  KORVANE_TRY_VOID(collect(db, kAiProviderTable, d.ai_providers));
  {
    // The state sits in a single row; without it d.sync_state stays as empty_hosts_data left it.
    KORVANE_TRY(stmt, db.prepare("SELECT state FROM sync_state WHERE one = 1"));
    KORVANE_TRY(row, stmt.step());
    if (row) {
      KORVANE_TRY(state, stmt.bytes(0));
      d.sync_state = std::move(state);
    }
  }

  file_bookmarks(bookmarks, d);
  // Runs once the credentials are loaded. A serial host has no login to take from a credential, so
  // its link is cleared outright instead of being settled.
  for (auto& host : d.hosts) {
    if (host.is_serial()) {
      host.credential_id.reset();
      host.username_follows_credential = false;
      continue;
    }
    repair_credential_link(d.credentials, host);
  }
  d.next.hosts = next_id(d.hosts);
  d.next.groups = next_id(d.groups);
  d.next.forwards = next_id(d.forwards);
  d.next.credentials = next_id(d.credentials);
  d.next.snippets = next_id(d.snippets);
  d.next.snippet_categories = next_id(d.snippet_categories);
  d.next.ai_providers = next_id(d.ai_providers);
  d.next.terminal_groups = next_id(d.terminal_groups);
  d.next.saved_terminals = next_id(d.saved_terminals);
  for (auto& s : legacy) d.legacy_servers.insert(std::move(s));
  // Kinds that parse_record_kind turns down are dropped without failing the load. The pairs are
  // bound by reference so that the id can be moved out.
  for (auto& [kind, id] : pending)
    if (auto k = parse_record_kind(kind)) d.pending.insert(PendingMark{std::move(*k), std::move(id)});
  return {};
}

}  // namespace

DbResult<HostData> load_hosts_data(HostsDatabase db) {
  HostData d = empty_hosts_data();
  KORVANE_TRY_VOID(load_into(db, d));  // on failure `db` closes as it goes out of scope
  // Comes last because load_into works through db, which is moved from here on.
  d.db = own_database(std::move(db));
  return d;
}

}  // namespace korvane::hosts

#include "hosts/data/store_ops.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "hosts/data/host_edit.h"
#include "hosts/database/host_writers.h"
#include "hosts/database/writers.h"
#include "hosts/model/address.h"
#include "hosts/model/host_rules.h"
#include "hosts/model/ids.h"

namespace korvane::hosts {
namespace {

// Runs a writer when the data has a connection; a failure becomes a not-saved notice.
template <class W>
void write_through(HostData& d, StoreOperation op, W&& writer) {
  if (!d.db) return;
  auto r = writer(*d.db);
  if (!r) finish_data_change(d, NotSavedNotice{op, r.error().message});
}

void changed(HostData& d) {
  ++d.change_counter;
  queue_change(d);
}

template <class T>
T* find_by_id(std::vector<T>& items, Id id) {
  auto it = std::find_if(items.begin(), items.end(), [&](const T& t) { return t.id == id; });
  return it == items.end() ? nullptr : &*it;
}

template <class T>
bool erase_by_id(std::vector<T>& items, Id id) {
  auto it = std::find_if(items.begin(), items.end(), [&](const T& t) { return t.id == id; });
  if (it == items.end()) return false;
  items.erase(it);
  return true;
}

template <class T>
std::int64_t next_sort_order(const std::vector<T>& items) {
  std::int64_t max = -1;
  for (const auto& t : items) max = std::max(max, t.sort_order);
  return max + 1;
}

std::int64_t fresh_stamp() { return std::max<std::int64_t>(now_ms(), 1); }

std::string trim_unicode_ascii(std::string_view s) { return trim_copy(s); }

bool has_space(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

template <class T>
std::set<std::string> sync_ids_of(const std::vector<T>& items) {
  std::set<std::string> ids;
  for (const auto& t : items) ids.insert(t.sync_id);
  return ids;
}

// Forgets what memory keeps about a host that is gone (the database cascades by itself).
void forget_host(HostData& d, Id id) {
  std::erase_if(d.forwards, [&](const Forward& f) { return f.host_id == id; });
  std::erase(d.recent, id);
  std::erase_if(d.snippets, [&](const Snippet& s) {
    const auto* h = std::get_if<ScopeHost>(&s.scope);
    return h && h->host_id == id;
  });
  for (auto it = d.bookmarks.begin(); it != d.bookmarks.end();)
    it = it->first.first == id ? d.bookmarks.erase(it) : std::next(it);
  for (auto it = d.bookmark_orders.begin(); it != d.bookmark_orders.end();)
    it = std::get<0>(it->first) == id ? d.bookmark_orders.erase(it) : std::next(it);
  for (auto& h : d.hosts)
    if (auto* jump = std::get_if<RouteJump>(&h.route))
      for (auto& hop : jump->chain)
        if (hop == id) hop.reset();
}

}  // namespace

void queue_change(HostData& d) { d.changes.push_back(ChangeNotice{}); }

void finish_data_change(HostData& d, DataEvent event) {
  if (d.batch && std::find(d.batch->events.begin(), d.batch->events.end(), event) == d.batch->events.end())
    d.batch->events.push_back(event);
  d.events.push_back(std::move(event));
}

bool begin_store_transaction(HostData& d) {
  if (d.batch) return false;
  bool began = d.db && d.db->exec("BEGIN").has_value();
  d.batch = StoreBatch{began, {}};
  return true;
}

void end_store_transaction(HostData& d) {
  if (!d.batch) return;
  if (d.batch->has_transaction && d.db) {
    auto r = d.db->exec("COMMIT");
    if (!r) {
      (void)d.db->exec("ROLLBACK");
      d.batch.reset();
      finish_data_change(d, NotSavedNotice{StoreOperation::batch, r.error().message});
      return;
    }
  }
  d.batch.reset();
}

std::optional<Id> add_host(HostData& d, HostInput input) {
  auto settled = settle_credential_link(d.credentials, std::move(input));
  Host host = new_host_record(std::move(settled.input), d.next.hosts);
  if (!check_host_addresses(host)) return std::nullopt;
  host.public_id = new_unique_host_public_id(d);
  host.username_follows_credential = settled.username_follows_credential;
  std::int64_t order = -1;
  for (const auto& h : d.hosts)
    if (h.group_id == host.group_id) order = std::max(order, h.sort_order);
  host.sort_order = order + 1;
  host.edited_ms = fresh_stamp();
  ++d.next.hosts;
  d.hosts.push_back(host);
  write_through(d, StoreOperation::new_host, [&](Db& db) { return insert_host_row(db, host); });
  changed(d);
  return host.id;
}

bool save_host(HostData& d, Id id, HostInput input) {
  if (!apply_host_input(d, id, std::move(input))) return false;
  const Host* host = d.find_host(id);
  write_through(d, StoreOperation::save_host, [&](Db& db) { return update_host_row(db, *host); });
  queue_change(d);
  return true;
}

bool delete_host(HostData& d, Id id) {
  if (!erase_by_id(d.hosts, id)) return false;
  forget_host(d, id);
  write_through(d, StoreOperation::delete_host, [&](Db& db) { return delete_host_row(db, id); });
  changed(d);
  return true;
}

std::optional<Id> duplicate_host(HostData& d, Id id, std::string name) {
  auto [ok, copy_id] = duplicate_host_record(d, id, std::move(name));
  if (!ok) return std::nullopt;
  const Host* copy = d.find_host(copy_id);
  write_through(d, StoreOperation::duplicate_host, [&](Db& db) -> DbResult<void> {
    if (auto r = insert_host_row(db, *copy); !r) return r;
    return write_tree_order(db, d.groups, d.hosts);
  });
  queue_change(d);
  return copy_id;
}

void mark_host_connected(HostData& d, Id id) {
  if (!d.find_host(id)) return;
  std::erase(d.recent, id);
  d.recent.insert(d.recent.begin(), id);
  if (d.recent.size() > 10) d.recent.resize(10);
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  write_through(d, StoreOperation::recent,
                [&](Db& db) { return write_last_connected(db, id, secs < 0 ? 0 : secs); });
  changed(d);
}

void set_host_os(HostData& d, Id id, std::optional<OsKind> os) {
  Host* h = d.find_host(id);
  if (!h) return;
  h->os = os;
  write_through(d, StoreOperation::host_os, [&](Db& db) { return write_host_os(db, id, os); });
  changed(d);
}

void set_host_sidebar_tool(HostData& d, Id id, std::optional<std::string> tool) {
  Host* h = d.find_host(id);
  if (!h || h->sidebar_tool == tool) return;
  h->sidebar_tool = std::move(tool);
  write_through(d, StoreOperation::sidebar_tool,
                [&](Db& db) { return write_host_sidebar_tool(db, id, h->sidebar_tool); });
  changed(d);
}

void set_host_directory_follow(HostData& d, Id id, std::optional<bool> follow) {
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
  write_through(d, StoreOperation::sync_browsing,
                [&](Db& db) { return write_host_sync_browsing(db, id, on); });
  changed(d);
}

void set_history_file(HostData& d, Id id, std::optional<std::string> path) {
  Host* h = d.find_host(id);
  if (!h || h->history_file == path) return;
  if (path && (!h->is_ssh() || !is_valid_history_file(*path))) return;
  h->history_file = std::move(path);
  h->edited_ms = next_edit_stamp(h->edited_ms);
  write_through(d, StoreOperation::history_file, [&](Db& db) {
    return write_host_history_file(db, id, h->history_file, h->edited_ms);
  });
  changed(d);
}

Id add_group(HostData& d, std::string name, std::optional<Id> parent) {
  Group g;
  g.id = d.next.groups++;
  g.name = std::move(name);
  g.parent_id = parent;
  std::int64_t order = -1;
  for (const auto& o : d.groups)
    if (o.parent_id == parent) order = std::max(order, o.sort_order);
  g.sort_order = order + 1;
  g.sync_id = new_unique_public_id(sync_ids_of(d.groups));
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
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& g : d.groups)
      if (g.parent_id && gone.contains(*g.parent_id) && gone.insert(g.id).second) grew = true;
  }
  std::vector<Id> hosts_gone;
  for (const auto& h : d.hosts)
    if (h.group_id && gone.contains(*h.group_id)) hosts_gone.push_back(h.id);
  std::erase_if(d.groups, [&](const Group& g) { return gone.contains(g.id); });
  for (Id h : hosts_gone) {
    erase_by_id(d.hosts, h);
    forget_host(d, h);
  }
  std::erase_if(d.snippets, [&](const Snippet& s) {
    const auto* g = std::get_if<ScopeGroup>(&s.scope);
    return g && gone.contains(g->group_id);
  });
  write_through(d, StoreOperation::delete_group, [&](Db& db) { return delete_group_row(db, id); });
  changed(d);
  return true;
}

void set_group_expanded(HostData& d, Id id, bool expanded) {
  Group* g = find_by_id(d.groups, id);
  if (!g || g->expanded == expanded) return;
  g->expanded = expanded;
  write_through(d, StoreOperation::group_expanded,
                [&](Db& db) { return write_group_expanded(db, id, expanded); });
  changed(d);
}

void set_all_groups_expanded(HostData& d, bool expanded) {
  for (auto& g : d.groups) g.expanded = expanded;
  write_through(d, StoreOperation::all_groups_expanded,
                [&](Db& db) { return write_all_groups_expanded(db, expanded); });
  changed(d);
}

void write_host_tree(HostData& d) {
  write_through(d, StoreOperation::move_node,
                [&](Db& db) { return write_tree_order(db, d.groups, d.hosts); });
  changed(d);
}

std::expected<CredentialDraft, CredentialDraftError> normalize_credential(CredentialDraft raw) {
  CredentialDraft out;
  out.name = trim_copy(raw.name);
  out.username = trim_copy(raw.username);
  out.kind = raw.kind;
  if (out.username.empty()) out.username = "root";
  if (raw.kind == CredentialKind::Key && raw.key_path) {
    std::string path = trim_copy(*raw.key_path);
    if (!path.empty()) out.key_path = std::move(path);
  }
  if (out.name.empty()) return std::unexpected(CredentialDraftError::MissingName);
  if (out.kind == CredentialKind::Key && !out.key_path)
    return std::unexpected(CredentialDraftError::MissingKeyPath);
  return out;
}

CredentialDraft credential_fields_of(const Credential& c) {
  return CredentialDraft{c.name, c.username, c.key_path, c.kind};
}

Id add_credential(HostData& d, CredentialDraft draft) {
  std::set<std::string> taken;
  for (const auto& c : d.credentials) taken.insert(c.keychain_id);
  Credential c;
  c.id = d.next.credentials++;
  c.keychain_id = new_unique_public_id(taken);
  c.name = std::move(draft.name);
  c.kind = draft.kind;
  c.username = std::move(draft.username);
  c.key_path = c.kind == CredentialKind::Key ? std::move(draft.key_path) : std::nullopt;
  c.sort_order = next_sort_order(d.credentials);
  c.edited_ms = fresh_stamp();
  d.credentials.push_back(c);
  write_through(d, StoreOperation::new_credential, [&](Db& db) { return insert_credential_row(db, c); });
  changed(d);
  return c.id;
}

bool update_credential_record(HostData& d, Id id, CredentialDraft draft) {
  Credential* c = find_by_id(d.credentials, id);
  if (!c) return false;
  c->name = std::move(draft.name);
  c->kind = draft.kind;
  c->username = std::move(draft.username);
  c->key_path = c->kind == CredentialKind::Key ? std::move(draft.key_path) : std::nullopt;
  c->edited_ms = next_edit_stamp(c->edited_ms);
  for (auto& h : d.hosts)
    if (h.credential_id == id && h.username_follows_credential) h.username = c->username;
  write_through(d, StoreOperation::save_credential, [&](Db& db) { return update_credential_row(db, *c); });
  changed(d);
  return true;
}

bool remove_credential(HostData& d, Id id, bool no_password) {
  const Credential* c = d.find_credential(id);
  if (!c) return false;
  std::int64_t stamp = fresh_stamp();
  for (auto& h : d.hosts) {
    if (h.credential_id != id) continue;
    if (h.username_follows_credential || h.username.empty()) h.username = c->username;
    h.credential_id.reset();
    h.username_follows_credential = false;
    h.no_password = no_password;
    h.edited_ms = std::max(stamp, next_edit_stamp(h.edited_ms));
  }
  erase_by_id(d.credentials, id);
  write_through(d, StoreOperation::delete_credential,
                [&](Db& db) { return delete_credential_rows(db, id, no_password, stamp); });
  changed(d);
  return true;
}

std::expected<ForwardDraft, ForwardDraftError> validate_forward_draft(ForwardDraft f) {
  f.name = trim_unicode_ascii(f.name);
  f.bind_host = trim_unicode_ascii(f.bind_host);
  if (f.bind_host.empty() || has_space(f.bind_host)) return std::unexpected(ForwardDraftError::BindHost);
  if (f.bind_port == 0) return std::unexpected(ForwardDraftError::BindPort);
  if (f.kind == ForwardKind::Dynamic) {
    f.target.reset();
    return f;
  }
  if (!f.target) return std::unexpected(ForwardDraftError::TargetHost);
  f.target->host = trim_unicode_ascii(f.target->host);
  if (f.target->host.empty() || has_space(f.target->host))
    return std::unexpected(ForwardDraftError::TargetHost);
  if (f.target->port == 0) return std::unexpected(ForwardDraftError::TargetPort);
  return f;
}

std::optional<Id> add_forward(HostData& d, const ForwardDraft& draft) {
  const Host* h = d.find_host(draft.host_id);
  if (!h || !h->is_ssh()) return std::nullopt;
  Forward f;
  f.id = d.next.forwards++;
  f.host_id = draft.host_id;
  f.name = draft.name;
  f.kind = draft.kind;
  f.bind_host = draft.bind_host;
  f.bind_port = draft.bind_port;
  f.target = draft.target;
  f.auto_start = draft.auto_start;
  f.sort_order = next_sort_order(d.forwards);
  f.sync_id = new_unique_public_id(sync_ids_of(d.forwards));
  f.edited_ms = fresh_stamp();
  d.forwards.push_back(f);
  write_through(d, StoreOperation::new_forward, [&](Db& db) { return insert_forward_row(db, f); });
  changed(d);
  return f.id;
}

bool update_forward(HostData& d, Id id, const ForwardDraft& draft) {
  const Host* h = d.find_host(draft.host_id);
  Forward* f = find_by_id(d.forwards, id);
  if (!h || !h->is_ssh() || !f) return false;
  ForwardDraft before = forward_input(*f);
  bool endpoints = before.kind != draft.kind || before.host_id != draft.host_id ||
                   before.bind_host != draft.bind_host || before.bind_port != draft.bind_port ||
                   before.target != draft.target;
  if (before != draft) {
    f->host_id = draft.host_id;
    f->name = draft.name;
    f->kind = draft.kind;
    f->bind_host = draft.bind_host;
    f->bind_port = draft.bind_port;
    f->target = draft.target;
    f->auto_start = draft.auto_start;
    f->edited_ms = next_edit_stamp(f->edited_ms);
    write_through(d, StoreOperation::save_forward, [&](Db& db) { return update_forward_row(db, *f); });
  }
  if (endpoints) finish_data_change(d, ForwardEndpointsChanged{id});
  changed(d);
  return true;
}

bool delete_forward(HostData& d, Id id) {
  if (!erase_by_id(d.forwards, id)) return false;
  write_through(d, StoreOperation::delete_forward, [&](Db& db) { return delete_forward_row(db, id); });
  changed(d);
  return true;
}

bool add_bookmark(HostData& d, Id host_id, Side side, std::string path) {
  if (!d.find_host(host_id) || path.empty()) return false;
  auto& list = d.bookmarks[{host_id, side}];
  if (std::find(list.begin(), list.end(), path) != list.end()) return false;
  std::int64_t order = -1;
  for (const auto& p : list) order = std::max(order, d.bookmark_orders[{host_id, side, p}].sort_order);
  Bookmark b{host_id, side, path, order + 1, fresh_stamp()};
  list.push_back(path);
  d.bookmark_orders[{host_id, side, path}] = BookmarkOrder{b.sort_order, b.edited_ms};
  write_through(d, StoreOperation::add_bookmark, [&](Db& db) { return insert_bookmark_row(db, b); });
  changed(d);
  return true;
}

bool delete_bookmark(HostData& d, Id host_id, Side side, std::string_view path) {
  auto it = d.bookmarks.find({host_id, side});
  if (it == d.bookmarks.end()) return false;
  auto pos = std::find(it->second.begin(), it->second.end(), path);
  if (pos == it->second.end()) return false;
  it->second.erase(pos);
  d.bookmark_orders.erase({host_id, side, std::string(path)});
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
  target = std::min(target, list.size() - 1);
  if (from == target) return false;
  std::string moved = std::move(*pos);
  list.erase(pos);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(target), std::move(moved));
  std::vector<Bookmark> rows;
  for (size_t i = 0; i < list.size(); ++i) {
    auto& order = d.bookmark_orders[{host_id, side, list[i]}];
    order.sort_order = static_cast<std::int64_t>(i);
    order.edited_ms = next_edit_stamp(order.edited_ms);
    rows.push_back(Bookmark{host_id, side, list[i], order.sort_order, order.edited_ms});
  }
  write_through(d, StoreOperation::bookmark_order,
                [&](Db& db) { return write_bookmark_order(db, host_id, side, rows); });
  changed(d);
  return true;
}

Id add_snippet_category(HostData& d, std::string name, std::optional<Id> parent) {
  SnippetCategory c;
  c.id = d.next.snippet_categories++;
  c.name = std::move(name);
  c.parent_id = parent;
  c.sort_order = next_sort_order(d.snippet_categories);
  c.sync_id = new_unique_public_id(sync_ids_of(d.snippet_categories));
  c.edited_ms = fresh_stamp();
  d.snippet_categories.push_back(c);
  write_through(d, StoreOperation::new_snippet_category,
                [&](Db& db) { return insert_snippet_category_row(db, c); });
  changed(d);
  return c.id;
}

bool update_snippet_category(HostData& d, Id id, std::string name, std::optional<Id> parent) {
  SnippetCategory* c = find_by_id(d.snippet_categories, id);
  if (!c) return false;
  c->name = std::move(name);
  c->parent_id = parent;
  c->edited_ms = next_edit_stamp(c->edited_ms);
  write_through(d, StoreOperation::save_snippet_category,
                [&](Db& db) { return update_snippet_category_row(db, *c); });
  changed(d);
  return true;
}

bool delete_snippet_category(HostData& d, Id id) {
  if (!find_by_id(d.snippet_categories, id)) return false;
  std::set<Id> gone{id};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& c : d.snippet_categories)
      if (c.parent_id && gone.contains(*c.parent_id) && gone.insert(c.id).second) grew = true;
  }
  std::erase_if(d.snippet_categories, [&](const SnippetCategory& c) { return gone.contains(c.id); });
  std::erase_if(d.snippets, [&](const Snippet& s) { return s.category_id && gone.contains(*s.category_id); });
  write_through(d, StoreOperation::delete_snippet_category,
                [&](Db& db) { return delete_snippet_category_row(db, id); });
  changed(d);
  return true;
}

Snippet new_snippet_record(const SnippetDraft& draft, Id id) {
  Snippet s;
  s.id = id;
  s.category_id = draft.category_id;
  s.name = draft.name;
  s.command = draft.command;
  s.scope = draft.scope;
  s.run_on_click = draft.run_on_click;
  s.sync_id = new_public_id();
  return s;
}

Id add_snippet(HostData& d, const SnippetDraft& draft) {
  Snippet s = new_snippet_record(draft, d.next.snippets++);
  s.sync_id = new_unique_public_id(sync_ids_of(d.snippets));
  s.sort_order = next_sort_order(d.snippets);
  s.edited_ms = fresh_stamp();
  d.snippets.push_back(s);
  write_through(d, StoreOperation::new_snippet, [&](Db& db) { return insert_snippet_row(db, s); });
  changed(d);
  return s.id;
}

bool update_snippet(HostData& d, Id id, const SnippetDraft& draft) {
  Snippet* s = find_by_id(d.snippets, id);
  if (!s) return false;
  s->category_id = draft.category_id;
  s->scope = draft.scope;
  s->name = draft.name;
  s->command = draft.command;
  s->run_on_click = draft.run_on_click;
  s->edited_ms = next_edit_stamp(s->edited_ms);
  write_through(d, StoreOperation::save_snippet, [&](Db& db) { return update_snippet_row(db, *s); });
  changed(d);
  return true;
}

bool delete_snippet(HostData& d, Id id) {
  if (!erase_by_id(d.snippets, id)) return false;
  write_through(d, StoreOperation::delete_snippet, [&](Db& db) { return delete_snippet_row(db, id); });
  changed(d);
  return true;
}

Id add_ai_provider(HostData& d, AiProviderDraft draft) {
  std::set<std::string> taken;
  for (const auto& p : d.ai_providers) taken.insert(p.public_id);
  AiProvider p;
  p.id = d.next.ai_providers++;
  p.public_id = new_unique_public_id(taken);
  p.name = std::move(draft.name);
  p.protocol = draft.protocol;
  p.base_url = std::move(draft.base_url);
  p.models = std::move(draft.models);
  p.context_window = draft.context_window;
  p.sort_order = next_sort_order(d.ai_providers);
  p.edited_ms = fresh_stamp();
  d.ai_providers.push_back(p);
  write_through(d, StoreOperation::new_ai_provider, [&](Db& db) { return insert_ai_provider_row(db, p); });
  changed(d);
  return p.id;
}

bool update_ai_provider(HostData& d, Id id, AiProviderDraft draft) {
  AiProvider* p = find_by_id(d.ai_providers, id);
  if (!p) return false;
  p->name = std::move(draft.name);
  p->protocol = draft.protocol;
  p->base_url = std::move(draft.base_url);
  p->models = std::move(draft.models);
  p->context_window = draft.context_window;
  p->edited_ms = next_edit_stamp(p->edited_ms);
  write_through(d, StoreOperation::save_ai_provider, [&](Db& db) { return update_ai_provider_row(db, *p); });
  changed(d);
  return true;
}

bool delete_ai_provider(HostData& d, Id id) {
  if (!erase_by_id(d.ai_providers, id)) return false;
  write_through(d, StoreOperation::delete_ai_provider, [&](Db& db) { return delete_ai_provider_row(db, id); });
  changed(d);
  return true;
}

Id add_terminal_group(HostData& d, std::string name) {
  TerminalGroup g{d.next.terminal_groups++, std::move(name), next_sort_order(d.terminal_groups), true};
  d.terminal_groups.push_back(g);
  write_through(d, StoreOperation::new_terminal_group,
                [&](Db& db) { return insert_terminal_group_row(db, g); });
  changed(d);
  return g.id;
}

bool update_terminal_group(HostData& d, const TerminalGroup& group) {
  TerminalGroup* g = find_by_id(d.terminal_groups, group.id);
  if (!g) return false;
  *g = group;
  write_through(d, StoreOperation::save_terminal_group,
                [&](Db& db) { return update_terminal_group_row(db, *g); });
  changed(d);
  return true;
}

bool delete_terminal_group(HostData& d, Id id) {
  if (!erase_by_id(d.terminal_groups, id)) return false;
  std::vector<Id> gone;
  for (const auto& t : d.saved_terminals)
    if (t.group_id == id) gone.push_back(t.id);
  std::erase_if(d.saved_terminals, [&](const SavedTerminal& t) { return t.group_id == id; });
  std::erase_if(d.terminal_tabs, [&](const SavedTerminalTab& t) {
    return std::find(gone.begin(), gone.end(), t.terminal_id) != gone.end();
  });
  write_through(d, StoreOperation::delete_terminal_group,
                [&](Db& db) { return delete_terminal_group_row(db, id); });
  changed(d);
  return true;
}

Id add_saved_terminal(HostData& d, SavedTerminal t) {
  t.id = d.next.saved_terminals++;
  d.saved_terminals.push_back(t);
  write_through(d, StoreOperation::new_saved_terminal,
                [&](Db& db) { return insert_saved_terminal_row(db, t); });
  changed(d);
  return t.id;
}

bool update_saved_terminal(HostData& d, const SavedTerminal& terminal) {
  SavedTerminal* t = find_by_id(d.saved_terminals, terminal.id);
  if (!t) return false;
  *t = terminal;
  write_through(d, StoreOperation::save_saved_terminal,
                [&](Db& db) { return update_saved_terminal_row(db, *t); });
  changed(d);
  return true;
}

bool delete_saved_terminal(HostData& d, Id id) {
  if (!erase_by_id(d.saved_terminals, id)) return false;
  std::erase_if(d.terminal_tabs, [&](const SavedTerminalTab& t) { return t.terminal_id == id; });
  write_through(d, StoreOperation::delete_saved_terminal,
                [&](Db& db) { return delete_saved_terminal_row(db, id); });
  changed(d);
  return true;
}

void set_saved_terminal_title(HostData& d, Id id, std::string title) {
  SavedTerminal* t = find_by_id(d.saved_terminals, id);
  if (!t || title.empty() || t->title == title) return;
  SavedTerminal copy = *t;
  copy.title = std::move(title);
  update_saved_terminal(d, copy);
}

void set_saved_terminal_directory(HostData& d, Id id, std::string directory) {
  SavedTerminal* t = find_by_id(d.saved_terminals, id);
  if (!t || directory.empty() || t->directory == directory) return;
  SavedTerminal copy = *t;
  copy.directory = std::move(directory);
  update_saved_terminal(d, copy);
}

void set_saved_terminal_tabs(HostData& d, std::vector<SavedTerminalTab> tabs) {
  d.terminal_tabs = std::move(tabs);
  write_through(d, StoreOperation::saved_terminal_tabs,
                [&](Db& db) { return write_terminal_tabs(db, d.terminal_tabs); });
  changed(d);
}

void add_legacy_server(HostData& d, std::string address, std::uint16_t port) {
  if (!d.legacy_servers.insert(LegacyServer{address, port}).second) return;
  write_through(d, StoreOperation::legacy_server,
                [&](Db& db) { return write_legacy_server(db, address, port); });
  changed(d);
}

void stamp_secret_edit(HostData& d, std::string kind, std::string id) {
  auto& stamp = d.secret_edits[{kind, id}];
  stamp = next_edit_stamp(stamp);
  if (d.db) (void)write_secret_edit(*d.db, kind, id, stamp);
}

std::expected<void, std::string> set_sync_state(HostData& d, std::vector<std::uint8_t> state) {
  d.sync_state = std::move(state);
  if (!d.db) return {};
  auto r = write_sync_state(*d.db, *d.sync_state);
  if (!r) return std::unexpected(r.error().message);
  return {};
}

void clear_sync_state(HostData& d) {
  d.sync_state.reset();
  d.pending.clear();
  if (d.db) (void)d.db->exec("DELETE FROM sync_state; DELETE FROM sync_pending;");
}

void clear_pending_mark(HostData& d, const RecordKind& kind, const std::string& id) {
  if (d.pending.erase(PendingMark{kind, id}) == 0 || !d.db) return;
  (void)set_sync_pending(*d.db, kind.name, id, false);
}

void apply_sync_outcome(HostData& d, const SyncOutcome& outcome) {
  for (const auto& mark : outcome.cleared) clear_pending_mark(d, mark.kind, mark.id);
  for (const auto& [keychain_id, key_path] : outcome.key_paths) {
    auto it = std::find_if(d.credentials.begin(), d.credentials.end(),
                           [&](const Credential& c) { return c.keychain_id == keychain_id; });
    if (it == d.credentials.end()) continue;
    it->key_path = key_path;
    Credential copy = *it;
    write_through(d, StoreOperation::save_credential, [&](Db& db) { return update_credential_row(db, copy); });
  }
  for (const auto& event : outcome.events) finish_data_change(d, event);
  queue_change(d);
}

}  // namespace korvane::hosts

#include "hosts/data/store_ops.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "hosts/data/host_edit.h"
#include "hosts/data/lookups.h"
#include "hosts/data/moves.h"
#include "hosts/data/store_support.h"
#include "hosts/database/host_writers.h"
#include "hosts/database/writers.h"
#include "hosts/model/host_rules.h"
#include "hosts/model/ids.h"
#include "hosts/kept_keys/key_files.h"
#include "hosts/secrets/host_secrets.h"

namespace korvane::hosts {

using namespace store_detail;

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
  if (out.kind == CredentialKind::Key && !out.key_path) return std::unexpected(CredentialDraftError::MissingKeyPath);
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
  // The key file may hold another key now.
  if (c.kind == CredentialKind::Key) mark_sync_edit(d, RecordKind{"secret.private_key"}, c.keychain_id);
  changed(d);
  return c.id;
}

bool update_credential_record(HostData& d, Id id, CredentialDraft draft) {
  Credential* c = find_by_id(d.credentials, id);
  if (!c) return false;
  const CredentialKind old_kind = c->kind;
  const std::optional<std::string> old_key_path = c->key_path;
  c->name = std::move(draft.name);
  c->kind = draft.kind;
  c->username = std::move(draft.username);
  c->key_path = c->kind == CredentialKind::Key ? std::move(draft.key_path) : std::nullopt;
  c->edited_ms = next_edit_stamp(c->edited_ms);
  for (auto* list : {&d.hosts, &d.temporary_hosts})
    for (auto& h : *list)
      if (h.credential_id == id && h.username_follows_credential) h.username = c->username;
  write_through(d, StoreOperation::save_credential, [&](Db& db) { return update_credential_row(db, *c); });
  if (old_kind == CredentialKind::Password && c->kind != CredentialKind::Password)
    d.secret_jobs.push_back(SecretJob{keychain::SecretId::credential(c->keychain_id), std::nullopt});
  if (old_key_path && old_key_path != c->key_path) kept_keys::delete_orphaned_kept_key(d, *old_key_path);
  if (c->kind == CredentialKind::Key) mark_sync_edit(d, RecordKind{"secret.private_key"}, c->keychain_id);
  changed(d);
  return true;
}

bool remove_credential(HostData& d, Id id, bool no_password) {
  const Credential* c = d.find_credential(id);
  if (!c) return false;
  // The database writes one stamp for all the released hosts, and memory must hold the same
  // one. It must be later than each host's own stamp, which may come from a device whose
  // clock runs ahead.
  std::int64_t stamp = fresh_stamp();
  for (const auto* list : {&d.hosts, &d.temporary_hosts})
    for (const auto& h : *list)
      if (h.credential_id == id) stamp = std::max(stamp, next_edit_stamp(h.edited_ms));
  for (auto* list : {&d.hosts, &d.temporary_hosts})
    for (auto& h : *list) {
      if (h.credential_id != id) continue;
      if (h.username_follows_credential || h.username.empty()) h.username = c->username;
      h.credential_id.reset();
      h.username_follows_credential = false;
      h.no_password = no_password;
      h.edited_ms = stamp;
    }
  queue_credential_secret_deletes(d, *c);
  const std::optional<std::string> key_path = c->key_path;
  erase_by_id(d.credentials, id);
  if (key_path) kept_keys::delete_orphaned_kept_key(d, *key_path);
  write_through(d, StoreOperation::delete_credential,
                [&](Db& db) { return delete_credential_rows(db, id, no_password, stamp); });
  changed(d);
  return true;
}

std::expected<ForwardDraft, ForwardDraftError> validate_forward_draft(ForwardDraft f) {
  f.name = trim_copy(f.name);
  f.bind_host = trim_copy(f.bind_host);
  if (f.bind_host.empty() || has_space(f.bind_host)) return std::unexpected(ForwardDraftError::BindHost);
  if (f.bind_port == 0) return std::unexpected(ForwardDraftError::BindPort);
  if (f.kind == ForwardKind::Dynamic) {
    f.target.reset();
    return f;
  }
  if (!f.target) return std::unexpected(ForwardDraftError::TargetHost);
  f.target->host = trim_copy(f.target->host);
  if (f.target->host.empty() || has_space(f.target->host)) return std::unexpected(ForwardDraftError::TargetHost);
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
  f.sync_id = new_unique_sync_id(d.forwards);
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

namespace {

// One above the highest sort order among the records under `parent`, leaving `self` out.
template <class T, class ParentOf>
std::int64_t next_sibling_order(const std::vector<T>& items, std::optional<Id> parent, ParentOf parent_of,
                                std::optional<Id> self = std::nullopt) {
  std::int64_t max = -1;
  for (const auto& t : items)
    if (parent_of(t) == parent && t.id != self) max = std::max(max, t.sort_order);
  return max + 1;
}

std::optional<Id> category_parent(const SnippetCategory& c) {
  return c.parent_id;
}
std::optional<Id> snippet_category(const Snippet& s) {
  return s.category_id;
}

// A category, group or host that the store no longer has is dropped, so that the record
// does not hang under nothing, out of every list.
void drop_missing_links(HostData& d, SnippetDraft& draft) {
  if (draft.category_id && !find_by_id(d.snippet_categories, *draft.category_id)) draft.category_id.reset();
  if (auto* g = std::get_if<ScopeGroup>(&draft.scope); g && !find_by_id(d.groups, g->group_id))
    draft.scope = ScopeEveryHost{};
  if (auto* h = std::get_if<ScopeHost>(&draft.scope); h && !d.find_host(h->host_id)) draft.scope = ScopeEveryHost{};
}

}  // namespace

Id add_snippet_category(HostData& d, std::string name, std::optional<Id> parent) {
  if (parent && !find_by_id(d.snippet_categories, *parent)) parent.reset();
  SnippetCategory c;
  c.id = d.next.snippet_categories++;
  c.name = std::move(name);
  c.parent_id = parent;
  c.sort_order = next_sibling_order(d.snippet_categories, parent, category_parent);
  c.sync_id = new_unique_sync_id(d.snippet_categories);
  c.edited_ms = fresh_stamp();
  d.snippet_categories.push_back(c);
  write_through(d, StoreOperation::new_snippet_category, [&](Db& db) { return insert_snippet_category_row(db, c); });
  changed(d);
  return c.id;
}

bool update_snippet_category(HostData& d, Id id, std::string name, std::optional<Id> parent) {
  SnippetCategory* c = find_by_id(d.snippet_categories, id);
  if (!c) return false;
  // A category under itself or under one of its own subcategories would take its whole
  // subtree out of the tree.
  if (parent) {
    if (*parent == id || !find_by_id(d.snippet_categories, *parent)) return false;
    const auto below = category_subtree(d, id);
    if (std::find(below.begin(), below.end(), *parent) != below.end()) return false;
  }
  if (parent != c->parent_id) c->sort_order = next_sibling_order(d.snippet_categories, parent, category_parent, id);
  c->name = std::move(name);
  c->parent_id = parent;
  c->edited_ms = next_edit_stamp(c->edited_ms);
  write_through(d, StoreOperation::save_snippet_category, [&](Db& db) { return update_snippet_category_row(db, *c); });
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

Id add_snippet(HostData& d, const SnippetDraft& raw) {
  SnippetDraft draft = raw;
  drop_missing_links(d, draft);
  Snippet s = new_snippet_record(draft, d.next.snippets++);
  s.sync_id = new_unique_sync_id(d.snippets);
  s.sort_order = next_sibling_order(d.snippets, draft.category_id, snippet_category);
  s.edited_ms = fresh_stamp();
  d.snippets.push_back(s);
  write_through(d, StoreOperation::new_snippet, [&](Db& db) { return insert_snippet_row(db, s); });
  changed(d);
  return s.id;
}

bool update_snippet(HostData& d, Id id, const SnippetDraft& raw) {
  Snippet* s = find_by_id(d.snippets, id);
  if (!s) return false;
  SnippetDraft draft = raw;
  drop_missing_links(d, draft);
  if (draft.category_id != s->category_id)
    s->sort_order = next_sibling_order(d.snippets, draft.category_id, snippet_category, id);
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
  const AiProvider* p = find_by_id(d.ai_providers, id);
  if (!p) return false;
  // Its API key goes with it, as the confirmation says.
  d.secret_jobs.push_back(SecretJob{keychain::SecretId::ai_key(p->public_id), std::nullopt});
  erase_by_id(d.ai_providers, id);
  write_through(d, StoreOperation::delete_ai_provider, [&](Db& db) { return delete_ai_provider_row(db, id); });
  changed(d);
  return true;
}

Id add_terminal_group(HostData& d, std::string name) {
  TerminalGroup g{d.next.terminal_groups++, std::move(name), next_sort_order(d.terminal_groups), true};
  d.terminal_groups.push_back(g);
  write_through(d, StoreOperation::new_terminal_group, [&](Db& db) { return insert_terminal_group_row(db, g); });
  changed(d);
  return g.id;
}

bool update_terminal_group(HostData& d, const TerminalGroup& group) {
  TerminalGroup* g = find_by_id(d.terminal_groups, group.id);
  if (!g) return false;
  *g = group;
  write_through(d, StoreOperation::save_terminal_group, [&](Db& db) { return update_terminal_group_row(db, *g); });
  changed(d);
  return true;
}

namespace {

// The output file names an id of this database only when the data has its own folder.
void forget_output_of(const HostData& d, Id terminal_id) {
  if (d.terminal_output_folder) store_kept_output(d.terminal_output_folder->parent_path(), terminal_id, "");
}

}  // namespace

std::string unique_terminal_name(const HostData& d, Id id, std::optional<Id> group, const std::string& base) {
  auto taken = [&](const std::string& name) {
    return std::any_of(d.saved_terminals.begin(), d.saved_terminals.end(),
                       [&](const SavedTerminal& t) { return t.id != id && t.group_id == group && t.name == name; });
  };
  if (!taken(base)) return base;
  for (std::size_t n = 2;; ++n)
    if (std::string name = base + " " + std::to_string(n); !taken(name)) return name;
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
  for (Id t : gone) forget_output_of(d, t);
  write_through(d, StoreOperation::delete_terminal_group, [&](Db& db) { return delete_terminal_group_row(db, id); });
  changed(d);
  return true;
}

Id add_saved_terminal(HostData& d, SavedTerminal t) {
  t.id = d.next.saved_terminals++;
  d.saved_terminals.push_back(t);
  write_through(d, StoreOperation::new_saved_terminal, [&](Db& db) { return insert_saved_terminal_row(db, t); });
  changed(d);
  return t.id;
}

bool update_saved_terminal(HostData& d, const SavedTerminal& terminal) {
  SavedTerminal* t = find_by_id(d.saved_terminals, terminal.id);
  if (!t) return false;
  *t = terminal;
  write_through(d, StoreOperation::save_saved_terminal, [&](Db& db) { return update_saved_terminal_row(db, *t); });
  changed(d);
  return true;
}

bool delete_saved_terminal(HostData& d, Id id) {
  if (!erase_by_id(d.saved_terminals, id)) return false;
  std::erase_if(d.terminal_tabs, [&](const SavedTerminalTab& t) { return t.terminal_id == id; });
  forget_output_of(d, id);
  write_through(d, StoreOperation::delete_saved_terminal, [&](Db& db) { return delete_saved_terminal_row(db, id); });
  changed(d);
  return true;
}

bool rename_saved_terminal(HostData& d, Id id, std::optional<std::string> name, std::string_view base_name) {
  const SavedTerminal* t = find_by_id(d.saved_terminals, id);
  if (!t) return false;
  SavedTerminal copy = *t;
  copy.renamed = name.has_value();
  if (name) {
    copy.name = std::move(*name);
  } else {
    const TerminalGroup* group = copy.group_id ? find_by_id(d.terminal_groups, *copy.group_id) : nullptr;
    copy.name = unique_terminal_name(d, id, copy.group_id, group ? group->name : std::string(base_name));
  }
  return update_saved_terminal(d, copy);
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

}  // namespace korvane::hosts

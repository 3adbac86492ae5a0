#include "hosts/data/sync_apply.h"

#include <algorithm>
#include <set>

#include "base/try.h"
#include "hosts/data/rows_snapshot.h"
#include "hosts/data/store_ops.h"
#include "hosts/database/host_writers.h"
#include "hosts/database/sqlite.h"
#include "hosts/database/writers.h"
#include "sync/fixup_decode.h"
#include "sync/hex.h"

namespace korvane::hosts {

namespace {

using sync::KindCase;
using sync::RecordKey;

template <class T, class F>
void map_rows(std::unordered_map<std::string, Id>& map, const std::vector<T>& rows, F identity) {
  for (const auto& row : rows) map.insert_or_assign(identity(row), row.id);
}

SyncIdMaps build_maps(const HostData& d) {
  SyncIdMaps maps;
  map_rows(maps.groups, d.groups, [](const Group& r) { return r.sync_id; });
  map_rows(maps.hosts, d.hosts, [](const Host& r) { return r.public_id; });
  map_rows(maps.credentials, d.credentials, [](const Credential& r) { return r.keychain_id; });
  map_rows(maps.forwards, d.forwards, [](const Forward& r) { return r.sync_id; });
  map_rows(maps.categories, d.snippet_categories, [](const SnippetCategory& r) { return r.sync_id; });
  map_rows(maps.snippets, d.snippets, [](const Snippet& r) { return r.sync_id; });
  map_rows(maps.providers, d.ai_providers, [](const AiProvider& r) { return r.public_id; });
  return maps;
}

struct MapAndCounter {
  std::unordered_map<std::string, Id>* map;
  Id* next;
};

std::optional<MapAndCounter> map_of(SyncIdMaps& maps, NextIds& next, KindCase kind) {
  switch (kind) {
    case KindCase::group: return MapAndCounter{&maps.groups, &next.groups};
    case KindCase::credential: return MapAndCounter{&maps.credentials, &next.credentials};
    case KindCase::host: return MapAndCounter{&maps.hosts, &next.hosts};
    case KindCase::forward: return MapAndCounter{&maps.forwards, &next.forwards};
    case KindCase::snippet_category: return MapAndCounter{&maps.categories, &next.snippet_categories};
    case KindCase::snippet: return MapAndCounter{&maps.snippets, &next.snippets};
    case KindCase::ai_provider: return MapAndCounter{&maps.providers, &next.ai_providers};
    default: return std::nullopt;
  }
}

void reserve_ids(HostData& d, SyncIdMaps& maps, const std::vector<sync::ApplyItem>& changes) {
  for (const auto& item : changes) {
    const auto* up = std::get_if<sync::apply_item::Upsert>(&item);
    if (up == nullptr) continue;
    auto target = map_of(maps, d.next, up->kind.kind_case());
    if (target && !target->map->contains(up->id)) target->map->emplace(up->id, (*target->next)++);
  }
}

// Rows sync does not carry (serial hosts, records a round left out) would go with a
// removed group through the database's cascade; they move to the top level first.
void lift_out_of_group(HostData& d, Id group, ApplyLists& lists) {
  for (auto& h : d.hosts) {
    if (h.group_id != group) continue;
    h.group_id.reset();
    lists.ops.emplace_back(apply_op::SaveRow{SyncedRow::host, h.id, false});
  }
  for (auto& g : d.groups) {
    if (g.parent_id != group) continue;
    g.parent_id.reset();
    lists.ops.emplace_back(apply_op::SaveRow{SyncedRow::group, g.id, false});
  }
  d.host_index.forget();
}

void lift_out_of_category(HostData& d, Id category, ApplyLists& lists) {
  for (auto& c : d.snippet_categories) {
    if (c.parent_id != category) continue;
    c.parent_id.reset();
    lists.ops.emplace_back(apply_op::SaveRow{SyncedRow::category, c.id, false});
  }
  for (auto& s : d.snippets) {
    if (s.category_id != category) continue;
    s.category_id.reset();
    lists.ops.emplace_back(apply_op::SaveRow{SyncedRow::snippet, s.id, false});
  }
}

void drop_synced_host(HostData& d, Id id) {
  std::erase_if(d.hosts, [&](const Host& h) { return h.id == id; });
  for (auto* hosts : {&d.hosts, &d.temporary_hosts}) {
    for (auto& h : *hosts) {
      if (auto* jump = std::get_if<RouteJump>(&h.route)) {
        for (auto& hop : jump->chain) {
          if (hop == id) hop.reset();
        }
      }
    }
  }
  std::erase(d.recent, id);
  std::erase_if(d.bookmarks, [&](const auto& entry) { return entry.first.first == id; });
  std::erase_if(d.bookmark_orders, [&](const auto& entry) { return std::get<0>(entry.first) == id; });
  std::erase_if(d.forwards, [&](const Forward& f) { return f.host_id == id; });
  std::erase_if(d.snippets, [&](const Snippet& s) {
    const auto* scope = std::get_if<ScopeHost>(&s.scope);
    return scope != nullptr && scope->host_id == id;
  });
  d.host_index.forget();
}

void drop_synced_credential(HostData& d, Id id, ApplyLists& lists) {
  const auto it = std::ranges::find_if(d.credentials, [&](const Credential& c) { return c.id == id; });
  const bool no_password = it->kind != CredentialKind::Password;
  d.credentials.erase(it);
  for (auto* hosts : {&d.hosts, &d.temporary_hosts}) {
    for (auto& h : *hosts) {
      if (h.credential_id != id) continue;
      h.credential_id.reset();
      h.no_password = no_password;
      h.username_follows_credential = false;
    }
  }
  lists.ops.emplace_back(apply_op::DeleteCredential{id, no_password});
}

void drop_synced_bookmark(HostData& d, const std::string& id, ApplyLists& lists) {
  for (auto& [where, paths] : d.bookmarks) {
    if (where.second != Side::Remote) continue;
    const Host* host = d.find_host(where.first);
    if (host == nullptr || host->is_serial()) continue;
    for (const auto& path : paths) {
      if (sync::derive_pair_id(host->public_id, path) != id) continue;
      const std::string found = path;
      std::erase(paths, found);
      d.bookmark_orders.erase({where.first, Side::Remote, found});
      lists.ops.emplace_back(apply_op::DeleteBookmark{where.first, found});
      return;
    }
  }
}

void drop_synced_row(HostData& d, KindCase kind, Id id, ApplyLists& lists) {
  switch (kind) {
    case KindCase::group:
      lift_out_of_group(d, id, lists);
      std::erase_if(d.groups, [&](const Group& g) { return g.id == id; });
      lists.ops.emplace_back(apply_op::DeleteRow{SyncedRow::group, id});
      break;
    case KindCase::credential: drop_synced_credential(d, id, lists); break;
    case KindCase::host:
      drop_synced_host(d, id);
      lists.ops.emplace_back(apply_op::DeleteRow{SyncedRow::host, id});
      break;
    case KindCase::forward:
      std::erase_if(d.forwards, [&](const Forward& f) { return f.id == id; });
      lists.ops.emplace_back(apply_op::DeleteRow{SyncedRow::forward, id});
      break;
    case KindCase::snippet_category:
      lift_out_of_category(d, id, lists);
      std::erase_if(d.snippet_categories, [&](const SnippetCategory& c) { return c.id == id; });
      lists.ops.emplace_back(apply_op::DeleteRow{SyncedRow::category, id});
      break;
    case KindCase::snippet:
      std::erase_if(d.snippets, [&](const Snippet& s) { return s.id == id; });
      lists.ops.emplace_back(apply_op::DeleteRow{SyncedRow::snippet, id});
      break;
    case KindCase::ai_provider:
      std::erase_if(d.ai_providers, [&](const AiProvider& p) { return p.id == id; });
      lists.ops.emplace_back(apply_op::DeleteRow{SyncedRow::provider, id});
      break;
    default: break;
  }
}

const Credential* credential_by_keychain_id(const HostData& d, const SyncIdMaps& maps, const std::string& id) {
  const auto it = maps.credentials.find(id);
  return it == maps.credentials.end() ? nullptr : d.find_credential(it->second);
}

void delete_entry(ApplyLists& lists, const RecordKey& key, keychain::SecretId entry) {
  lists.applied.secret_writes.push_back({key, std::move(entry), std::nullopt});
}

void drop_synced_private_key(HostData& d, const RecordKey& key, const SyncIdMaps& maps, ApplyLists& lists) {
  const Credential* found = credential_by_keychain_id(d, maps, key.id);
  if (found == nullptr || !found->key_path) return;
  Credential& credential = *std::ranges::find_if(d.credentials, [&](const Credential& c) { return c.id == found->id; });
  const std::string path = *credential.key_path;
  credential.key_path.reset();
  lists.ops.emplace_back(apply_op::SaveRow{SyncedRow::credential, credential.id, false});
  if (is_managed_key_file(d, path) &&
      std::ranges::none_of(d.credentials, [&](const Credential& c) { return c.key_path == path; })) {
    lists.applied.key_file_removals.push_back({key, path});
  }
}

void drop_synced_secret(HostData& d, const RecordKey& key, const SyncIdMaps& maps, const CollectedRecords& collected,
                        ApplyLists& lists) {
  using keychain::SecretId;
  switch (key.kind.kind_case()) {
    case KindCase::secret_password:
    case KindCase::secret_proxy: {
      const auto ref = std::ranges::find_if(collected.secrets, [&](const SecretRef& r) { return r.key == key; });
      if (ref == collected.secrets.end()) return;
      if (const auto* entry = std::get_if<SecretId>(&ref->source)) delete_entry(lists, key, *entry);
      return;
    }
    case KindCase::secret_credential: return delete_entry(lists, key, SecretId::credential(key.id));
    case KindCase::secret_totp: return delete_entry(lists, key, SecretId::totp(key.id));
    case KindCase::secret_ai_key: return delete_entry(lists, key, SecretId::ai_key(key.id));
    case KindCase::secret_login_rule:
      if (auto parts = sync::split_login_rule_ref(key.id)) {
        delete_entry(lists, key, SecretId::login_rule(parts->first, parts->second));
      }
      return;
    case KindCase::secret_passphrase:
      if (const Credential* c = credential_by_keychain_id(d, maps, key.id); c != nullptr && c->key_path) {
        delete_entry(lists, key, SecretId::passphrase(*c->key_path));
      }
      return;
    case KindCase::secret_private_key: return drop_synced_private_key(d, key, maps, lists);
    default: return;
  }
}

void apply_removal(HostData& d, const RecordKey& key, SyncIdMaps& maps, const CollectedRecords& collected,
                   ApplyLists& lists) {
  const KindCase kind = key.kind.kind_case();
  if (kind == KindCase::bookmark) return drop_synced_bookmark(d, key.id, lists);
  if (key.kind.is_secret()) return drop_synced_secret(d, key, maps, collected, lists);
  auto target = map_of(maps, d.next, kind);
  if (!target) return;
  const auto local = target->map->find(key.id);
  if (local == target->map->end()) return;
  const Id id = local->second;
  const bool present = kind == KindCase::credential ? d.find_credential(id) != nullptr : true;
  if (present) drop_synced_row(d, kind, id, lists);
}

void place_passphrases(HostData& d, const SyncIdMaps& maps, ApplyLists& lists) {
  for (auto& pending : lists.passphrases) {
    const RecordKey key{sync::RecordKind{"secret.passphrase"}, pending.owner};
    auto write = std::ranges::find_if(lists.applied.key_file_writes,
                                      [&](const KeyFileWrite& w) { return w.keychain_id == pending.owner; });
    if (write != lists.applied.key_file_writes.end()) {
      write->passphrase = std::move(pending.passphrase);
      continue;
    }
    const Credential* c = credential_by_keychain_id(d, maps, pending.owner);
    if (c != nullptr && c->key_path) {
      lists.applied.secret_writes.push_back(
          {key, keychain::SecretId::passphrase(*c->key_path), std::move(pending.passphrase)});
      continue;
    }
    lists.applied.unplaced_passphrases.push_back(key);
    pending.passphrase.clear();
  }
  lists.passphrases.clear();
}

// Secrets that the round still has to store are marked pending; every other secret this
// round applies loses its pending mark.
void mark_pending(HostData& d, const std::vector<sync::ApplyItem>& changes, ApplyLists& lists) {
  std::set<RecordKey> unsettled;
  for (const auto& w : lists.applied.secret_writes) unsettled.insert(w.key);
  for (const auto& w : lists.applied.key_file_writes) {
    unsettled.insert(RecordKey{sync::RecordKind{"secret.private_key"}, w.keychain_id});
    if (w.passphrase) unsettled.insert(RecordKey{sync::RecordKind{"secret.passphrase"}, w.keychain_id});
  }
  for (const auto& r : lists.applied.key_file_removals) unsettled.insert(r.key);
  unsettled.insert(lists.applied.unplaced_passphrases.begin(), lists.applied.unplaced_passphrases.end());
  for (const auto& item : changes) {
    RecordKey key = sync::key_of_item(item);
    if (!key.kind.is_secret()) continue;
    const bool set = unsettled.contains(key);
    PendingMark mark{key.kind, key.id};
    if (set) {
      d.pending.insert(mark);
    } else {
      d.pending.erase(mark);
    }
    lists.ops.emplace_back(apply_op::MarkPending{std::move(key), set});
  }
}

template <class T>
const T* row_at(const std::vector<T>& rows, Id id) {
  const auto it = std::ranges::find_if(rows, [&](const T& r) { return r.id == id; });
  return it == rows.end() ? nullptr : &*it;
}

template <class T, class Insert, class Update>
DbResult<void> save_row(Db& db, const std::vector<T>& rows, const apply_op::SaveRow& op, Insert insert, Update update) {
  const T* row = row_at(rows, op.id);
  if (row == nullptr) return {};  // gone again by the end of the pass
  return op.is_new ? insert(db, *row) : update(db, *row);
}

DbResult<void> run_save(Db& db, const HostData& d, const apply_op::SaveRow& op) {
  switch (op.row) {
    case SyncedRow::group: return save_row(db, d.groups, op, insert_group_row, update_group_row);
    case SyncedRow::credential: return save_row(db, d.credentials, op, insert_credential_row, update_credential_row);
    case SyncedRow::host: return save_row(db, d.hosts, op, insert_host_row, update_host_row);
    case SyncedRow::forward: return save_row(db, d.forwards, op, insert_forward_row, update_forward_row);
    case SyncedRow::category:
      return save_row(db, d.snippet_categories, op, insert_snippet_category_row, update_snippet_category_row);
    case SyncedRow::snippet: return save_row(db, d.snippets, op, insert_snippet_row, update_snippet_row);
    case SyncedRow::provider: return save_row(db, d.ai_providers, op, insert_ai_provider_row, update_ai_provider_row);
  }
  return {};
}

DbResult<void> run_delete(Db& db, const apply_op::DeleteRow& op) {
  switch (op.row) {
    case SyncedRow::group: return delete_group_row(db, op.id);
    case SyncedRow::host: return delete_host_row(db, op.id);
    case SyncedRow::forward: return delete_forward_row(db, op.id);
    case SyncedRow::category: return delete_snippet_category_row(db, op.id);
    case SyncedRow::snippet: return delete_snippet_row(db, op.id);
    case SyncedRow::provider: return delete_ai_provider_row(db, op.id);
    case SyncedRow::credential: break;
  }
  return {};
}

DbResult<void> run_op(Db& db, const HostData& d, const ApplyOp& op) {
  if (const auto* save = std::get_if<apply_op::SaveRow>(&op)) return run_save(db, d, *save);
  if (const auto* del = std::get_if<apply_op::DeleteRow>(&op)) return run_delete(db, *del);
  if (const auto* credential = std::get_if<apply_op::DeleteCredential>(&op)) {
    return delete_credential_rows(db, credential->id, credential->no_password, 0);
  }
  if (const auto* add = std::get_if<apply_op::AddBookmark>(&op)) {
    const auto order = d.bookmark_orders.find({add->host, Side::Remote, add->path});
    const BookmarkOrder kept = order == d.bookmark_orders.end() ? BookmarkOrder{} : order->second;
    return insert_bookmark_row(db, Bookmark{add->host, Side::Remote, add->path, kept.sort_order, kept.edited_ms});
  }
  if (const auto* del = std::get_if<apply_op::DeleteBookmark>(&op)) {
    return delete_bookmark_row(db, del->host, Side::Remote, del->path);
  }
  const auto& mark = std::get<apply_op::MarkPending>(op);
  return set_sync_pending(db, mark.key.kind.name, mark.key.id, mark.set);
}

DbResult<void> run_transaction(Db& db, const HostData& d, const std::vector<ApplyOp>& ops,
                               const std::vector<std::uint8_t>& state_bytes) {
  if (auto begun = db.exec("BEGIN"); !begun) return begun;
  auto body = [&]() -> DbResult<void> {
    // Rows are written in any order; the foreign keys are checked at the commit.
    KORVANE_TRY_VOID(set_pragma(db, "defer_foreign_keys", 1));
    for (const auto& op : ops) KORVANE_TRY_VOID(run_op(db, d, op));
    KORVANE_TRY_VOID(write_sync_state(db, state_bytes));
    return db.exec("COMMIT");
  };
  auto result = body();
  if (!result) (void)db.exec("ROLLBACK");
  return result;
}

// A round that brings nothing: the rows stay as they are, copied or not, and only a new
// state is written.
std::expected<SyncApplied, ApplyError> keep_state_only(HostData& d, const std::vector<std::uint8_t>& state_bytes) {
  if (d.sync_state == state_bytes) return SyncApplied{};
  if (d.db) {
    if (auto done = run_transaction(*d.db, d, {}, state_bytes); !done)
      return std::unexpected(ApplyError{ApplyError::Kind::not_saved, done.error().message});
  }
  d.sync_state = state_bytes;
  return SyncApplied{};
}

}  // namespace

std::expected<SyncApplied, ApplyError> apply_sync_records(HostData& d, std::vector<sync::ApplyItem> changes,
                                                          const std::vector<std::uint8_t>& state_bytes,
                                                          const CollectedRecords& collected) {
  if (collected.sync_revision != d.change_counter) return std::unexpected(ApplyError{ApplyError::Kind::stale, {}});
  if (changes.empty()) return keep_state_only(d, state_bytes);
  RowsSnapshot snapshot(d);
  SyncIdMaps maps = build_maps(d);
  reserve_ids(d, maps, changes);
  ApplyLists lists;
  for (auto& item : changes) {
    // A secret this round brings or removes is no longer known to be missing, so the next
    // round must look it up again.
    const sync::RecordKey key = sync::key_of_item(item);
    if (key.kind.is_secret()) d.secrets_absent.erase({key.kind.name, key.id});
    if (auto* up = std::get_if<sync::apply_item::Upsert>(&item)) {
      apply_synced_record(d, up->id, up->kind, std::move(up->data), maps, lists);
    } else {
      apply_removal(d, std::get<sync::apply_item::Delete>(item).key, maps, collected, lists);
    }
  }
  // Sorted once for the whole pass, not after each record.
  if (d.forwards.size() > 1) sort_forwards(d.forwards);
  if (d.ai_providers.size() > 1) sort_ai_providers(d.ai_providers);
  place_passphrases(d, maps, lists);
  mark_pending(d, changes, lists);
  if (d.db) {
    if (auto done = run_transaction(*d.db, d, lists.ops, state_bytes); !done) {
      snapshot.restore(d);
      return std::unexpected(ApplyError{ApplyError::Kind::not_saved, done.error().message});
    }
  }
  d.sync_state = state_bytes;
  queue_change(d);
  return std::move(lists.applied);
}

void record_secret_report(HostData& d, const SecretsReport& report) {
  // One commit for all the rows, not one each.
  const bool batch = begin_store_transaction(d);
  for (const auto& key : report.stored) {
    clear_pending_mark(d, key.kind, key.id);
    d.secrets_absent.erase({key.kind.name, key.id});
  }
  for (const auto& mark : report.absent) d.secrets_absent[{mark.key.kind.name, mark.key.id}] = mark.edited_ms;
  for (const auto& [keychain_id, path] : report.key_paths) {
    auto it = std::ranges::find_if(d.credentials, [&](const Credential& c) { return c.keychain_id == keychain_id; });
    if (it == d.credentials.end()) continue;
    it->key_path = path;
    if (d.db) {
      if (auto saved = update_credential_row(*d.db, *it); !saved) {
        finish_data_change(d, NotSavedNotice{StoreOperation::save_credential, saved.error().message});
      }
    }
  }
  if (batch) end_store_transaction(d);
  for (const auto& notice : report.notices) finish_data_change(d, notice);
  queue_change(d);
}

}  // namespace korvane::hosts

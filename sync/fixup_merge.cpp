#include "sync/fixup_merge.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "base/try.h"
#include "sync/fixup_repair.h"
#include "sync/record_merge.h"
#include "sync/vault.h"

namespace korvane::sync {

namespace {

constexpr std::uint64_t kClockAheadMs = 3'600'000;

// The round's clock: versions this computer makes only ever grow.
struct RoundClock {
  SyncClock value;

  void tick(std::uint64_t candidate) {
    if (candidate > value.ms) {
      value = {candidate, 0};
    } else if (value.counter <= 0xFFFFFFFDu) {
      value.counter += 2;
    } else {
      value = {std::min(value.ms + 1, kMaxVersionClock), 0};
    }
  }
  void observe(const SyncClock& seen) {
    if (seen.ms <= kMaxVersionClock && std::pair{seen.ms, seen.counter} > std::pair{value.ms, value.counter}) {
      value = seen;
    }
  }
};

struct Round {
  explicit Round(const MergeInput& input) : in(input) {}
  Round(const Round&) = delete;
  Round& operator=(const Round&) = delete;
  // The round's copies of the secret records are wiped when it ends, even when it stops
  // early. What it hands on holds secrets only sealed or in types that wipe themselves.
  ~Round() {
    wipe_secret_records(baseline);
    wipe_secret_records(merged);
    for (auto& snapshot : kept) wipe_secret_records(snapshot.records);
  }
  const MergeInput& in;
  std::uint64_t now = 0;
  RoundClock clock;
  SyncKeyRing ring;
  bool ring_reloaded = false;
  RecordMap baseline;
  RecordMap merged;
  std::set<RecordKey> had;
  std::map<RecordKey, std::uint64_t> seen;
  std::set<RecordKey> held;
  std::map<RecordKey, LocalRecord> current;
  // True once the sealed secrets are opened into `baseline`, which from then on holds the
  // only copy of them.
  bool secrets_opened = false;
  bool reread = false;
  std::vector<Snapshot> kept;
  std::map<DeviceId, FileSeen> files;
  MergeOutcome out;

  bool is_held(const RecordKey& key) const {
    return (key.kind.is_secret() && !in.local.secrets_complete) || held.contains(key);
  }
  bool live_in_merged(const RecordKey& key) const {
    const auto it = merged.find(key);
    return it != merged.end() && !it->second.deleted();
  }
  RecordVersion made_version() const { return {clock.value.ms, clock.value.counter, in.state.device}; }
};

std::expected<void, SyncFormatError> reload_keys(Round& r) {
  KORVANE_TRY(fresh, load_vault_keys(r.in.store, r.ring));
  r.ring = std::move(fresh);
  r.ring_reloaded = true;
  return {};
}

std::expected<void, SyncFormatError> open_state_secrets(Round& r) {
  const auto& sealed = r.in.state.secrets;
  if (!sealed) return {};
  if (r.ring.key(sealed->generation) == nullptr) KORVANE_TRY_VOID(reload_keys(r));
  if (auto opened = open_secret_value(*sealed, r.ring)) {
    for (auto& [key, record] : opened->records()) r.baseline.insert_or_assign(key, std::move(record));
    r.secrets_opened = true;
    return {};
  }
  r.out.notices.emplace_back(notice::SecretsDoNotOpen{});
  std::erase_if(r.had, [](const RecordKey& key) { return key.kind.is_secret(); });
  std::erase_if(r.seen, [](const auto& entry) { return entry.first.kind.is_secret(); });
  r.reread = true;
  return {};
}

// A secret that was not read because its stamp has not changed stands for its last synced
// value. A secret whose stamp changed, or whose value cannot be found, goes into `changed`.
std::vector<LocalRecord> standing_secrets(Round& r, std::set<RecordKey>& changed) {
  std::vector<LocalRecord> standing;
  for (const auto& mark : r.in.local.secret_marks) {
    const auto seen = r.seen.find(mark.key);
    const auto base = r.baseline.find(mark.key);
    if (seen != r.seen.end() && seen->second == mark.edited_ms && base != r.baseline.end() && !base->second.deleted()) {
      if (auto data = decode_record(mark.key.kind, mark.key.id, *base->second.data)) {
        standing.push_back({mark.key.kind, mark.key.id, std::move(*data), mark.edited_ms});
        continue;
      }
    }
    changed.insert(mark.key);
  }
  return standing;
}

// Builds this computer's current records from the local ones and the standing secrets.
// Held records and records with a bad id are left out; a bad id becomes a notice.
void build_current(Round& r, const std::vector<LocalRecord>& standing) {
  auto take = [&](const LocalRecord& record) {
    RecordKey key{record.kind, record.id};
    if (r.is_held(key)) return;
    if (auto checked = check_record_id(key, record.data); !checked) {
      r.out.notices.emplace_back(SkippedRecord{record.kind.name, record.id, checked.error()});
      return;
    }
    r.current.insert_or_assign(std::move(key), record);
  };
  for (const auto& record : r.in.local.records) take(record);
  for (const auto& record : standing) take(record);
}

void restore_unseen(const TypedRecords& view, std::optional<std::string>& local,
                    const std::optional<std::string>& synced, std::string_view kind) {
  if (keep_unseen_reference(view, local, synced, kind)) local = synced;
}

// References the local side lost only because their target is not readable here.
void put_back_unseen(const TypedRecords& view, RecordData& local, const RecordData& base) {
  if (auto* group = std::get_if<SyncedGroup>(&local)) {
    restore_unseen(view, group->parent, std::get<SyncedGroup>(base).parent, "group");
  } else if (auto* host = std::get_if<SyncedHost>(&local)) {
    const auto& old = std::get<SyncedHost>(base);
    restore_unseen(view, host->group, old.group, "group");
    auto* hops = std::get_if<host_route::Jump>(&host->route);
    const auto* old_hops = std::get_if<host_route::Jump>(&old.route);
    if (hops != nullptr && old_hops != nullptr && hops->hops.size() == old_hops->hops.size()) {
      for (std::size_t i = 0; i < hops->hops.size(); ++i)
        restore_unseen(view, hops->hops[i], old_hops->hops[i], "host");
    }
  } else if (auto* category = std::get_if<SyncedSnippetCategory>(&local)) {
    restore_unseen(view, category->parent, std::get<SyncedSnippetCategory>(base).parent, "snippet_category");
  } else if (auto* snippet = std::get_if<SyncedSnippet>(&local)) {
    restore_unseen(view, snippet->category, std::get<SyncedSnippet>(base).category, "snippet_category");
  }
}

void publish(Round& r, const RecordKey& key, const LocalRecord& local, const RecordData& data, const SyncRecord* base) {
  r.clock.tick(std::min({local.edited_ms, r.now, kMaxVersionClock}));
  SyncRecord record;
  record.kind = key.kind;
  record.id = key.id;
  record.version = r.made_version();
  record.data = encode_record_over(data, base != nullptr ? &*base->data : nullptr);
  if (base != nullptr) {
    record.min_reader = base->min_reader;
    record.extra = base->extra;
  }
  merge_record(r.merged, std::move(record));
  r.seen[key] = local.edited_ms;
  ++r.out.records_published;
}

// Publishes a new version of every local record whose edit stamp changed since the last
// round, unless it still equals the synced version.
void publish_local_changes(Round& r) {
  const MergedData view = decode_merged_records(r.baseline, r.in.telnet_supported);
  for (const auto& [key, local] : r.current) {
    if (const auto seen = r.seen.find(key); seen != r.seen.end() && seen->second == local.edited_ms) continue;
    const auto base = r.baseline.find(key);
    if (base == r.baseline.end() || base->second.deleted()) {
      publish(r, key, local, local.data, nullptr);
      continue;
    }
    auto base_data = decode_record(key.kind, key.id, *base->second.data);
    if (!base_data) continue;  // never overwrite what this program cannot read
    RecordData adjusted = local.data;
    if (adjusted.index() == base_data->index()) put_back_unseen(view.records, adjusted, *base_data);
    if (record_data_eq(adjusted, *base_data)) {
      r.seen[key] = local.edited_ms;
      continue;
    }
    publish(r, key, local, adjusted, &base->second);
  }
}

// Writes a tombstone for every record this computer had that is gone from it now. The round
// stops with `mass_delete` when that would delete too much without the user's consent.
std::expected<void, SyncFormatError> delete_gone_records(Round& r) {
  for (const auto& key : r.had) {
    if (r.is_held(key) || r.current.contains(key) || !r.live_in_merged(key)) continue;
    r.clock.tick(std::min(r.now, kMaxVersionClock));
    SyncRecord tombstone;
    tombstone.kind = key.kind;
    tombstone.id = key.id;
    tombstone.version = r.made_version();
    merge_record(r.merged, std::move(tombstone));
    r.seen.erase(key);
    ++r.out.deletions;
  }
  const std::uint64_t deletions = r.out.deletions;
  if (!r.in.agree_mass_delete && deletions >= 10 && 2 * deletions > r.had.size()) {
    return std::unexpected(SyncFormatError::mass_delete(deletions, r.had.size()));
  }
  return {};
}

struct ListedOwn {
  bool listed = false;
  std::string etag;
};

void keep_snapshot(Round& r, Snapshot snapshot, const DeviceId& device) {
  r.files.insert_or_assign(device, FileSeen{snapshot.etag, snapshot.device.name, snapshot.device.platform,
                                            snapshot.device.app, snapshot.clock.ms});
  r.kept.push_back(std::move(snapshot));
}

std::expected<void, SyncFormatError> read_other(Round& r, SnapshotReader& reader, const DeviceId& device,
                                                const ObjectInfo& entry) {
  const auto known = r.in.state.files.find(device);
  if (!r.reread && known != r.in.state.files.end() && known->second.etag == entry.etag) {
    r.files.insert_or_assign(device, known->second);
    return {};
  }
  KORVANE_TRY(outcome, read_device_snapshot(reader, device));
  if (auto* found = std::get_if<snapshot_read::Found>(&outcome)) {
    ++r.out.files_read;
    const std::uint64_t limit = r.now > std::numeric_limits<std::uint64_t>::max() - kClockAheadMs
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : r.now + kClockAheadMs;
    if (found->snapshot.clock.ms > limit) {
      r.out.notices.emplace_back(notice::DeviceClockAhead{device.text, found->snapshot.clock.ms - r.now});
    }
    keep_snapshot(r, std::move(found->snapshot), device);
  } else if (const auto* newer = std::get_if<snapshot_read::NeedsFormat>(&outcome)) {
    r.out.newest_format = std::max(r.out.newest_format.value_or(0), newer->format);
    r.out.notices.emplace_back(notice::DeviceNeedsFormat{device.text, newer->format});
  } else if (const auto* bad = std::get_if<snapshot_read::BadFile>(&outcome)) {
    // The device stays known as it was last read, so it does not vanish from the list.
    if (known != r.in.state.files.end()) r.files.insert_or_assign(device, known->second);
    r.out.notices.emplace_back(notice::DeviceFileProblem{device.text, bad_file_text(bad->reason)});
  }
  return {};
}

// Whether two values are equal, with object members in any order. They are compared in
// place, because a text or a second tree of them would copy the secrets they may hold.
bool same_members(const Json& a, const Json& b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      const auto other = b.find(key);
      if (other == b.end() || !same_members(value, *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Json& x, const Json& y) { return same_members(x, y); });
  }
  return a == b;
}

bool same_record(const SyncRecord& x, const SyncRecord& y) {
  if (x.version != y.version || x.min_reader != y.min_reader || x.data.has_value() != y.data.has_value()) return false;
  if (x.data && !same_members(*x.data, *y.data)) return false;
  return same_members(x.extra, y.extra);
}

bool same_records(const RecordMap& a, const RecordMap& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first || !same_record(ia->second, ib->second)) return false;
  }
  return true;
}

// The secret records of `baseline` are exactly `secrets`.
bool same_secrets(const RecordMap& baseline, const RecordMap& secrets) {
  auto next = secrets.begin();
  for (const auto& [key, record] : baseline) {
    if (!key.kind.is_secret()) continue;
    if (next == secrets.end() || next->first != key || !same_record(record, next->second)) return false;
    ++next;
  }
  return next == secrets.end();
}

// Reads this computer's own file to learn what it holds now, and whether it must be
// written again.
std::expected<void, SyncFormatError> check_own_file(Round& r, SnapshotReader& reader, const std::string& etag,
                                                    bool listed) {
  KORVANE_TRY(outcome, read_device_snapshot(reader, r.in.state.device));
  if (auto* found = std::get_if<snapshot_read::Found>(&outcome)) {
    if (same_records(found->snapshot.records, r.baseline)) {
      const std::uint32_t generation = r.in.state.own ? r.in.state.own->generation : r.ring.current;
      r.out.state.own = OwnFile{listed ? etag : found->snapshot.etag,
                                snapshot_digest(found->snapshot.device, found->snapshot.records), generation};
      wipe_secret_records(found->snapshot.records);
      return {};
    }
    r.out.own_file_rewritten = true;
    r.kept.push_back(std::move(found->snapshot));
    return {};
  }
  if (std::holds_alternative<snapshot_read::NoFile>(outcome)) {
    r.out.state.own.reset();
    if (!listed) {
      r.out.removed = true;
      KORVANE_TRY_VOID(reload_keys(r));
    }
    return {};
  }
  // A file of this vault that is only damaged (cut short, bytes changed) still belongs to
  // this device. It is written again over the listed one under the same id. A new id would
  // leave it behind as a second device of the same name that every other computer reads
  // each round.
  if (const auto* problem = std::get_if<snapshot_read::BadFile>(&outcome); problem && listed) {
    const auto* text = std::get_if<bad_file::Text>(&problem->reason);
    if (text && text->message != kAnotherDevicesFile) {
      const std::uint32_t generation = r.in.state.own ? r.in.state.own->generation : r.ring.current;
      r.out.state.own = OwnFile{etag, std::string(), generation};
      return {};
    }
  }
  r.out.own_file_rewritten = true;
  return {};
}

// Lists the device files and reads the other devices' files that changed since the last
// round; then checks this computer's own file when its listing differs from the one recorded.
std::expected<void, SyncFormatError> read_device_files(Round& r) {
  KORVANE_TRY(listing, r.in.store.list(std::string(kDevicesFolder)));
  SnapshotReader reader{r.in.store, r.ring, std::nullopt, false};
  ListedOwn own;
  for (const auto& entry : listing) {
    if (!entry.name.ends_with(".kvn")) continue;
    const auto device = parse_short_id(std::string_view(entry.name).substr(0, entry.name.size() - 4));
    if (!device) continue;
    if (*device == r.in.state.device) {
      own = {true, entry.etag};
      continue;
    }
    KORVANE_TRY_VOID(read_other(r, reader, *device, entry));
  }
  if (reader.new_key_ring) {
    r.ring = std::move(*reader.new_key_ring);
    r.ring_reloaded = true;
  }
  const auto& recorded = r.in.state.own;
  if (!own.listed && !recorded) return {};
  if (own.listed && recorded && settled_part(own.etag) == settled_part(recorded->etag)) return {};
  // A cloud drive may be replacing the file while we list, so read it before deciding that
  // this computer was removed.
  SnapshotReader own_reader{r.in.store, r.ring, std::nullopt, false};
  KORVANE_TRY_VOID(check_own_file(r, own_reader, own.etag, own.listed));
  if (own_reader.new_key_ring) {
    r.ring = std::move(*own_reader.new_key_ring);
    r.ring_reloaded = true;
  }
  return {};
}

// Merges the records of every kept device file into the round's records, and moves the
// round's clock past every version seen.
void merge_snapshots(Round& r) {
  for (auto& snapshot : r.kept) {
    r.clock.observe(snapshot.clock);
    for (auto& [key, record] : snapshot.records) {
      r.clock.observe({record.version.clock, record.version.counter});
      merge_record(r.merged, std::move(record));
    }
  }
  r.kept.clear();
}

std::optional<std::string> tree_parent(const RecordData& data) {
  if (const auto* group = std::get_if<SyncedGroup>(&data)) return group->parent;
  if (const auto* category = std::get_if<SyncedSnippetCategory>(&data)) return category->parent;
  return std::nullopt;
}

// Parents before children: the number of upserted ancestors above a group or category.
std::size_t upsert_depth(const apply_item::Upsert& item, const std::map<RecordKey, const RecordData*>& tree) {
  std::size_t depth = 0;
  std::optional<std::string> parent = tree_parent(item.data);
  while (parent && depth < tree.size()) {
    const auto it = tree.find(RecordKey{item.kind, *parent});
    if (it == tree.end()) break;
    ++depth;
    parent = tree_parent(*it->second);
  }
  return depth;
}

void sort_apply_list(std::vector<ApplyItem>& items) {
  std::map<RecordKey, const RecordData*> tree;
  for (const auto& item : items) {
    if (const auto* up = std::get_if<apply_item::Upsert>(&item)) {
      const auto kind = up->kind.kind_case();
      if (kind == KindCase::group || kind == KindCase::snippet_category)
        tree.emplace(RecordKey{up->kind, up->id}, &up->data);
    }
  }
  struct Sorted {
    int variant;
    int kind;
    std::size_t depth;
    std::string id;
    std::size_t at;
    ApplyItem item;
  };
  std::vector<Sorted> sorted;
  sorted.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const RecordKey key = key_of_item(items[i]);
    const int code = static_cast<int>(key.kind.kind_case());
    if (const auto* up = std::get_if<apply_item::Upsert>(&items[i])) {
      sorted.push_back({0, code, upsert_depth(*up, tree), key.id, i, std::move(items[i])});
    } else {
      sorted.push_back({1, -code, 0, key.id, i, std::move(items[i])});
    }
  }
  std::ranges::sort(sorted, [](const Sorted& a, const Sorted& b) {
    return std::tie(a.variant, a.kind, a.depth, a.id, a.at) < std::tie(b.variant, b.kind, b.depth, b.id, b.at);
  });
  items.clear();
  for (auto& entry : sorted) items.push_back(std::move(entry.item));
}

// The changes the hosts store must apply to match the merge, parents before children. When
// the secrets could not all be read, no secret is changed.
std::vector<ApplyItem> build_apply_list(Round& r, MergedData& data) {
  const bool complete = r.in.local.secrets_complete;
  std::vector<ApplyItem> items;
  for (auto& [key, record] : data.records) {
    if (key.kind.is_secret() && !complete) continue;
    const auto local = r.current.find(key);
    if (local != r.current.end() && record_data_eq(local->second.data, record)) continue;
    items.emplace_back(apply_item::Upsert{key.kind, key.id, record});
  }
  for (const auto& [key, unused] : r.current) {
    if (!data.records.contains(key) && !r.live_in_merged(key)) items.emplace_back(apply_item::Delete{key});
  }
  for (const auto& key : r.held) {
    if (key.kind.is_secret() && !complete) continue;
    const auto merged = r.merged.find(key);
    if (!data.records.contains(key) && merged != r.merged.end() && merged->second.deleted()) {
      items.emplace_back(apply_item::Delete{key});
    }
  }
  sort_apply_list(items);
  return items;
}

// Records in the next state which records this computer has and at which edit stamps, and
// which device files it saw.
void keep_books(Round& r) {
  SyncState& next = r.out.state;
  next.app_had.clear();
  for (const auto& [key, unused] : r.current) next.app_had.insert(key);
  for (const auto& key : r.had) {
    if (r.is_held(key)) next.app_had.insert(key);
  }
  next.edited_seen = r.seen;
  for (const auto& item : r.out.apply) {
    RecordKey key = key_of_item(item);
    if (std::holds_alternative<apply_item::Delete>(item)) {
      next.app_had.erase(key);
      next.edited_seen.erase(key);
    } else {
      const auto local = r.current.find(key);
      next.edited_seen[key] = local == r.current.end() ? 0 : local->second.edited_ms;
      next.app_had.insert(std::move(key));
    }
  }
  next.files = r.files;
  next.read_only = r.out.newest_format;
  next.joined = true;
}

// Splits the merged records into the open ones and the sealed secrets of the next state.
// Unchanged secrets keep their old seal, so they are not sealed again every round.
std::expected<void, SyncFormatError> seal_secrets(Round& r) {
  RecordMap plain;
  SecretRecordMap secrets;
  for (auto& [key, record] : r.merged) {
    (key.kind.is_secret() ? secrets.records() : plain).emplace(key, std::move(record));
  }
  r.out.state.records = std::move(plain);
  if (secrets.records().empty()) {
    r.out.state.secrets.reset();
  } else if (r.secrets_opened && same_secrets(r.baseline, secrets.records())) {
    r.out.state.secrets = r.in.state.secrets;
  } else {
    KORVANE_TRY(sealed, seal_secret_value(secrets.records(), r.ring, r.in.system));
    r.out.state.secrets = std::move(sealed);
  }
  return {};
}

std::vector<OtherDevice> devices_of(const std::map<DeviceId, FileSeen>& files) {
  std::vector<OtherDevice> devices;
  for (const auto& [id, seen] : files) devices.push_back({id, seen.name, seen.platform, seen.app, seen.clock_ms});
  return devices;
}

}  // namespace

RecordKey key_of_item(const ApplyItem& item) {
  if (const auto* up = std::get_if<apply_item::Upsert>(&item)) return RecordKey{up->kind, up->id};
  return std::get<apply_item::Delete>(item).key;
}

std::string bad_file_text(const BadFileReason& reason) {
  if (const auto* text = std::get_if<bad_file::Text>(&reason)) return text->message;
  if (std::holds_alternative<bad_file::OtherVault>(reason)) return "sealed for another vault";
  return "sealed with an unknown key generation " +
         std::to_string(std::get<bad_file::UnknownGeneration>(reason).generation);
}

std::expected<MergeOutcome, SyncFormatError> run_sync_merge(const MergeInput& input) {
  Round r(input);
  r.now = input.system.now_ms();
  r.clock.value = input.state.clock;
  r.ring = input.key_ring;
  r.baseline = input.state.records;
  r.had = input.state.app_had;
  r.seen = input.state.edited_seen;
  r.out.state.device = input.state.device;
  r.out.state.own = input.state.own;

  KORVANE_TRY_VOID(open_state_secrets(r));
  std::set<RecordKey> changed;
  const std::vector<LocalRecord> standing = standing_secrets(r, changed);
  r.held.insert(input.local.held_keys.begin(), input.local.held_keys.end());
  r.held.insert(changed.begin(), changed.end());
  build_current(r, standing);
  r.merged = r.baseline;
  if (input.state.joined || !input.second_pass) {
    publish_local_changes(r);
    KORVANE_TRY_VOID(delete_gone_records(r));
  }
  KORVANE_TRY_VOID(read_device_files(r));
  merge_snapshots(r);
  r.out.records_repaired = repair_references(r.merged, input.state.device, r.clock.value);
  MergedData data = decode_merged_records(r.merged, input.telnet_supported);
  for (auto& skipped : data.skipped) r.out.notices.emplace_back(std::move(skipped));
  r.out.apply = build_apply_list(r, data);
  keep_books(r);
  KORVANE_TRY_VOID(seal_secrets(r));
  r.out.state.clock = r.clock.value;
  r.out.devices = devices_of(r.files);
  if (r.ring_reloaded) r.out.new_key_ring = std::move(r.ring);
  return std::move(r.out);
}

}  // namespace korvane::sync

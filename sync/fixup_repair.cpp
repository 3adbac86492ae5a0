/*
 * Finds references in a merged record map that point to deleted records, finds parent loops, and
 * writes corrected versions of the records concerned. repair_references drives it: a pass collects
 * the ids to cut from find_parent_cycles, asks repair_one about each record, and only then writes
 * the changes through merge_record. Records that are deleted, need a newer reader or do not decode
 * are passed over. Corrected data goes through encode_record_over, so members unknown to this
 * program survive the repair. check_record_id and keep_unseen_reference stand apart from that loop
 * and only answer questions.
 */
#include "sync/fixup_repair.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <vector>

#include "json/wipe.h"
#include "sync/hex.h"
#include "sync/record_merge.h"

namespace korvane::sync {

namespace {

// Orders versions by clock, then counter, then device, because the defaulted comparison follows
// the order of the fields. Reordering them would change which member of a cycle is cut, and
// devices have to agree on that.
struct Stamp {
  std::uint64_t clock = 0;
  std::uint32_t counter = 0;
  std::string device;
  auto operator<=>(const Stamp&) const = default;
};

Stamp stamp_of(const SyncRecord& record) {
  return {record.version.clock, record.version.counter, record.version.device.text};
}

// The typed data of a record that may be repaired. None means hands off: a record that this
// program cannot fully understand must not be rewritten by it.
std::optional<RecordData> readable(const RecordKey& key, const SyncRecord& record) {
  // The check for deletion comes first, as a tombstone has no data to dereference below.
  if (record.deleted() || needs_newer_reader(record)) return std::nullopt;
  auto data = decode_record(key.kind, key.id, *record.data);
  if (!data) return std::nullopt;
  return std::move(*data);
}

// None both for a record at the top level and for a kind that has no parent.
std::optional<std::string> parent_of(const RecordData& data) {
  if (const auto* group = std::get_if<SyncedGroup>(&data)) return group->parent;
  if (const auto* category = std::get_if<SyncedSnippetCategory>(&data)) return category->parent;
  return std::nullopt;
}

// The members each kind defines; a member outside its list was written by a newer program.
bool defines_member(const RecordData& data, const std::string& name) {
  // The host encoder may leave members out, so a name missing from its output can be either
  // cleared or unknown. A name on this list counts as cleared and is dropped; any other is kept. A
  // member added to the encoder has to be added here too, or its old value would stay after it was
  // cleared. The array size has to match: too small does not compile, too large adds empty names.
  static constexpr std::array<std::string_view, 25> host = {"name",
                                                            "address",
                                                            "port",
                                                            "group",
                                                            "sort_order",
                                                            "protocol",
                                                            "telnet",
                                                            "auth",
                                                            "username",
                                                            "credential",
                                                            "credential_username",
                                                            "route",
                                                            "jumps",
                                                            "proxy",
                                                            "notes",
                                                            "totp",
                                                            "login_commands",
                                                            "command",
                                                            "legacy_algorithms",
                                                            "login_rules",
                                                            "backspace",
                                                            "shell_only",
                                                            "line_delay_ms",
                                                            "character_delay_ms",
                                                            "history_file"};
  if (std::holds_alternative<SyncedHost>(data)) return std::ranges::find(host, name) != host.end();
  return false;  // every other kind's encoder writes all of its members
}

// A new content for the record under key. Data without a value turns the record into a tombstone.
struct Change {
  RecordKey key;
  std::optional<Json> data;
};

// The repair of one live record: a change, or none when it holds together.
std::optional<Change> repair_one(const RecordMap& records, const RecordKey& key, const SyncRecord& record,
                                 const std::set<std::string>& group_cuts, const std::set<std::string>& category_cuts) {
  auto decoded = readable(key, record);
  if (!decoded) return std::nullopt;
  // Only a tombstone counts as gone. A target that is simply absent leaves the reference alone,
  // since its record may still arrive.
  auto gone = [&](std::string_view kind, const std::string& id) { return is_tombstoned(records, kind, id); };
  auto tombstone = [&] { return Change{key, std::nullopt}; };
  // Set by each branch that alters data. If it stays false, no new version is written, which lets
  // the passes come to an end.
  bool cleared = false;
  RecordData& data = *decoded;
  switch (key.kind.kind_case()) {
    case KindCase::group:
    case KindCase::snippet_category: {
      // A parent is of the same kind as its child, so the record's own kind is used to look it up.
      const auto kind = key.kind.name;
      auto& parent = key.kind.kind_case() == KindCase::group ? std::get<SyncedGroup>(data).parent
                                                             : std::get<SyncedSnippetCategory>(data).parent;
      const auto& cuts = key.kind.kind_case() == KindCase::group ? group_cuts : category_cuts;
      if (parent && (gone(kind, *parent) || cuts.contains(key.id))) {
        parent.reset();
        cleared = true;
      }
      break;
    }
    case KindCase::host: {
      auto& host = std::get<SyncedHost>(data);
      if (host.group && gone("group", *host.group)) {
        host.group.reset();
        cleared = true;
      }
      // These fields change together: without its credential the host falls back to password login
      // with an empty user name. Resetting only the reference would leave a host that asks for a
      // credential and names none.
      if (host.credential && gone("credential", *host.credential)) {
        host.auth = HostAuth::password;
        host.credential.reset();
        host.credential_username.reset();
        host.username = std::string();
        cleared = true;
      }
      if (auto* jump = std::get_if<host_route::Jump>(&host.route)) {
        for (auto& hop : jump->hops) {
          if (hop && gone("host", *hop)) {
            // The hop is emptied, not erased, so the others keep their places: jump1, jump2
            // becomes none, jump2 when jump1 is deleted.
            hop.reset();
            cleared = true;
          }
        }
      }
      break;
    }
    case KindCase::bookmark:
      // A bookmark or forward needs its host, so it is deleted along with it instead of being
      // cleared.
      if (gone("host", std::get<SyncedBookmark>(data).host)) return tombstone();
      break;
    case KindCase::forward:
      if (gone("host", std::get<SyncedForward>(data).host)) return tombstone();
      break;
    case KindCase::snippet: {
      auto& snippet = std::get<SyncedSnippet>(data);
      // The scope is checked before the category: a snippet whose group or host is deleted goes as
      // a whole, and a category cleared first would be wasted.
      if (const auto* g = std::get_if<snippet_scope::Group>(&snippet.scope); g && gone("group", g->id)) {
        return tombstone();
      }
      if (const auto* h = std::get_if<snippet_scope::Host>(&snippet.scope); h && gone("host", h->id)) {
        return tombstone();
      }
      if (snippet.category && gone("snippet_category", *snippet.category)) {
        snippet.category.reset();
        cleared = true;
      }
      break;
    }
    case KindCase::secret_credential:
    case KindCase::secret_passphrase:
    case KindCase::secret_private_key:
      // These secrets carry the id of the record they belong to, so key.id itself is the
      // reference.
      if (gone("credential", key.id)) return tombstone();
      break;
    case KindCase::secret_totp:
      if (gone("host", key.id)) return tombstone();
      break;
    case KindCase::secret_login_rule:
      // The id holds the host's id as its first part. An id that does not split is left as it is.
      if (auto parts = split_login_rule_ref(key.id); parts && gone("host", parts->first)) return tombstone();
      break;
    case KindCase::secret_ai_key:
      if (gone("ai_provider", key.id)) return tombstone();
      break;
    default: break;
  }
  if (!cleared) return std::nullopt;
  // Handing over the old data keeps its member order and the members unknown here.
  return Change{key, encode_record_over(data, &*record.data)};
}

// Steps the counter by one and names the repairing device: {3, 0} becomes {3, 1}. A full counter
// carries into the clock instead: {77, UINT32_MAX} becomes {78, 0}, with the clock held at
// kMaxVersionClock.
RecordVersion next_repair_version(const RecordVersion& old, const DeviceId& device) {
  RecordVersion next{old.clock, old.counter, device};
  if (old.counter == UINT32_MAX) {
    next.clock = std::min(old.clock + 1, kMaxVersionClock);
    next.counter = 0;
  } else {
    next.counter = old.counter + 1;
  }
  return next;
}

}  // namespace

std::expected<void, std::string> check_record_id(const RecordKey& key, const RecordData& data) {
  if (!is_record_id(key.id)) return std::unexpected(std::string("not a valid id"));
  const auto kind = key.kind.kind_case();
  // Only these two kinds have an id computed from their content. Data of another type fails the
  // same way as a wrong id.
  if (kind == KindCase::secret_password || kind == KindCase::secret_proxy) {
    const auto* endpoint = std::get_if<EndpointSecret>(&data);
    // The comparison is exact, so the right id in capital letters is refused.
    if (endpoint == nullptr || derive_id(endpoint->user, endpoint->host, endpoint->port) != key.id) {
      return std::unexpected(std::string("the id is not its endpoint's"));
    }
  }
  return {};
}

// False for a record that is not in the map at all; callers must not read that as proof that it
// exists.
bool is_tombstoned(const RecordMap& records, std::string_view kind, const std::string& id) {
  const auto it = records.find(RecordKey{RecordKind{std::string(kind)}, id});
  return it != records.end() && it->second.deleted();
}

// Follows the parent links from each record until they end, reach ground already walked, or come
// back to the current path. With A to B, B to C, C to A and clocks 5, 3 and 9, the walk from A
// returns to A and B is cut.
std::set<std::string> find_parent_cycles(const RecordMap& records, std::string_view kind) {
  std::map<std::string, Stamp> stamps;
  std::map<std::string, std::string> parents;
  for (const auto& [key, record] : records) {
    if (key.kind.name != kind) continue;
    auto data = readable(key, record);
    if (!data) continue;
    // Each readable record gets a stamp, but only those with a parent get a link. A link to a
    // deleted, unreadable or absent record therefore ends the walk, because its target has no
    // stamp.
    stamps.emplace(key.id, stamp_of(record));
    if (auto parent = parent_of(*data)) parents.emplace(key.id, std::move(*parent));
  }
  // Ids whose chain has been followed to its end. Stopping at them keeps a cycle from being cut a
  // second time when another chain leads into it, and means each id is walked once.
  std::set<std::string> finished;
  std::set<std::string> cuts;
  for (const auto& [start, unused] : stamps) {
    std::vector<std::string> path;
    std::string current = start;
    while (!finished.contains(current) && stamps.contains(current)) {
      // The cycle starts where the id was first seen, not at the start of the path. For the path
      // X, A, B with B linking to A, only A and B are candidates; X merely leads in.
      if (const auto seen = std::ranges::find(path, current); seen != path.end()) {
        auto pick = seen;
        for (auto it = seen; it != path.end(); ++it) {
          if (stamps.at(*it) < stamps.at(*pick)) pick = it;
        }
        cuts.insert(*pick);
        break;
      }
      path.push_back(current);
      const auto parent = parents.find(current);
      if (parent == parents.end()) break;
      current = parent->second;
    }
    // Done after chains with and without a cycle alike, and only once the walk is over, since the
    // loop above stops at finished ids.
    finished.insert(path.begin(), path.end());
  }
  return cuts;
}

// A target that the view does contain gives false: then the reference was not lost for want of its
// target.
bool keep_unseen_reference(const TypedRecords& view, const std::optional<std::string>& local,
                           const std::optional<std::string>& synced, std::string_view kind) {
  return !local && synced && !view.contains(RecordKey{RecordKind{std::string(kind)}, *synced});
}

std::uint32_t repair_references(RecordMap& records, const DeviceId& device, SyncClock& clock) {
  std::uint32_t written = 0;
  // Stops at the first pass that finds nothing to change; the bound ends it in any other case.
  for (int pass = 0; pass < 8; ++pass) {
    const auto group_cuts = find_parent_cycles(records, "group");
    const auto category_cuts = find_parent_cycles(records, "snippet_category");
    // Changes are collected before any is written, so that the map is not altered while it is
    // being walked and each record is judged against the same state.
    std::vector<Change> changes;
    for (const auto& [key, record] : records) {
      if (auto change = repair_one(records, key, record, group_cuts, category_cuts)) {
        changes.push_back(std::move(*change));
      }
    }
    if (changes.empty()) break;
    for (auto& change : changes) {
      const SyncRecord& old = records.at(change.key);
      // A full copy, so fields that a repair does not concern carry over. Only version and data
      // are replaced.
      SyncRecord next = old;
      next.version = next_repair_version(old.version, device);
      next.data = std::move(change.data);
      // Compared as a pair, clock first. Repairing an old record gives a version that may lie far
      // behind the round clock, and that must not pull it back.
      if (std::pair{next.version.clock, next.version.counter} > std::pair{clock.ms, clock.counter}) {
        clock = {next.version.clock, next.version.counter};
      }
      merge_record(records, std::move(next));
      ++written;
    }
  }
  return written;
}

// Builds the result in the order of the old object, then appends what is new. A member in both
// takes the fresh value.
Json encode_record_over(const RecordData& data, const Json* old) {
  // The fresh form of a secret holds its value, so whatever of it is not handed on is wiped.
  json::WipedTree<Json> fresh(encode_record_data(data));
  // With nothing usable to write over, the fresh object is moved out as it is.
  if (old == nullptr || !old->is_object()) return std::move(fresh.value);
  Json out = Json::object();
  for (const auto& [name, value] : old->items()) {
    if (fresh.value.contains(name)) {
      out[name] = fresh.value[name];
    } else if (!defines_member(data, name)) {
      out[name] = value;
    }
  }
  for (const auto& [name, value] : fresh.value.items()) {
    if (!out.contains(name)) out[name] = value;
  }
  return out;
}

}  // namespace korvane::sync

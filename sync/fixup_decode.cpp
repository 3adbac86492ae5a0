/*
 * Decodes wire records into typed ones, then keeps those whose owners are there too.
 * `decode_merged_records` runs the steps in a fixed order: decode, find the usable hosts, collect
 * which secrets those hosts own, and last pass a copy of each record to `Keeper`, which mends
 * references and says whether to keep it. The lookups go to the decoded set, which stays
 * unchanged, so the outcome does not depend on the order records are visited in. Only records that
 * fail to decode or are refused at that step are listed as skipped; those dropped later for a
 * missing owner are not.
 */
#include "sync/fixup_decode.h"

#include <algorithm>
#include <set>

namespace korvane::sync {

namespace {

using Ids = std::set<std::string>;

// Null both when the id is absent and when the record there holds another type. The pointer leads
// into `decoded` and lasts as long as that entry does.
template <class T>
const T* typed_at(const TypedRecords& decoded, std::string_view kind, const std::string& id) {
  const auto it = decoded.find(RecordKey{RecordKind{std::string(kind)}, id});
  return it == decoded.end() ? nullptr : std::get_if<T>(&it->second);
}

bool has_group(const TypedRecords& decoded, const std::optional<std::string>& id) {
  return id && typed_at<SyncedGroup>(decoded, "group", *id) != nullptr;
}

bool has_category(const TypedRecords& decoded, const std::optional<std::string>& id) {
  return id && typed_at<SyncedSnippetCategory>(decoded, "snippet_category", *id) != nullptr;
}

bool credential_of_kind(const TypedRecords& decoded, const std::string& id, CredentialKind kind) {
  const auto* credential = typed_at<SyncedCredential>(decoded, "credential", id);
  return credential != nullptr && credential->kind == kind;
}

// Decodes once every live record this reader may read.
TypedRecords decode_each(const RecordMap& records, bool allow_telnet, std::vector<SkippedRecord>& skipped) {
  TypedRecords decoded;
  for (const auto& [key, record] : records) {
    // Comes first because a tombstone has no data, and the decoding below dereferences it.
    if (record.deleted()) continue;
    // Left out without a report, unlike the refusals below.
    if (key.kind.kind_case() == KindCase::other_secret) continue;
    // Checked before decoding, so a record of a later format is reported by the format it needs
    // and not by whatever error its data would give.
    if (needs_newer_reader(record)) {
      skipped.push_back({key.kind.name, key.id, "needs format " + std::to_string(*record.min_reader)});
      continue;
    }
    auto data = decode_record(key.kind, key.id, *record.data);
    if (!data) {
      skipped.push_back({key.kind.name, key.id, data.error()});
      continue;
    }
    // Keeping the host out of `decoded` is enough to drop its bookmarks, forwards and secrets as
    // well, since it then cannot become usable.
    if (const auto* host = std::get_if<SyncedHost>(&*data);
        host != nullptr && host->protocol == HostProtocol::telnet && !allow_telnet) {
      skipped.push_back({key.kind.name, key.id, "Telnet hosts are not supported here"});
      continue;
    }
    decoded.emplace(key, std::move(*data));
  }
  return decoded;
}

// The hosts that name no credential, or whose credential is among the decoded records.
Ids usable_hosts(const TypedRecords& decoded) {
  Ids usable;
  for (const auto& [key, data] : decoded) {
    const auto* host = std::get_if<SyncedHost>(&data);
    if (host == nullptr || key.kind.kind_case() != KindCase::host) continue;
    // A credential that was skipped while decoding counts as missing too. Jump hops play no part
    // here: a host with an unusable hop stays usable and just loses the hop.
    if (!host->credential || typed_at<SyncedCredential>(decoded, "credential", *host->credential) != nullptr) {
      usable.insert(key.id);
    }
  }
  return usable;
}

struct HostSecretOwners {
  Ids totp_hosts;
  Ids login_rule_refs;
};

// Which usable hosts own a one-time-code seed and which hidden login rules they hold, so
// that a secret whose host does not own it can be dropped.
HostSecretOwners host_secret_owners(const TypedRecords& decoded, const Ids& usable) {
  HostSecretOwners owners;
  for (const auto& id : usable) {
    const auto* host = typed_at<SyncedHost>(decoded, "host", id);
    if (host == nullptr) continue;
    if (host->totp) owners.totp_hosts.insert(id);
    for (const auto& rule : host->login_rules) {
      // Visible rules are left out, so a secret stored for one finds no owner. The reference joins
      // both ids, as in "h_1_r1" for rule "r1" of host "h_1".
      if (rule.hidden) owners.login_rule_refs.insert(format_record_ref(id, rule.id));
    }
  }
  return owners;
}

// Visitor over a record's data: edits it in place and returns whether to keep it. It holds
// references only, so it must not outlive the sets and the key it was built from.
struct Keeper {
  const TypedRecords& decoded;
  const Ids& usable;
  const HostSecretOwners& owners;
  const std::string& id;
  KindCase kind;

  bool operator()(SyncedGroup& group) const {
    if (!has_group(decoded, group.parent)) group.parent.reset();
    return true;
  }
  bool operator()(SyncedCredential&) const { return true; }
  bool operator()(SyncedHost& host) const {
    if (!has_group(decoded, host.group)) host.group.reset();
    if (auto* jump = std::get_if<host_route::Jump>(&host.route)) {
      for (auto& hop : jump->hops) {
        // The hop is emptied, not erased, so the number and positions of the hops stay as they
        // were.
        if (hop && !usable.contains(*hop)) hop.reset();
      }
    }
    return usable.contains(id);
  }
  bool operator()(SyncedBookmark& bookmark) const { return usable.contains(bookmark.host); }
  bool operator()(SyncedForward& forward) const { return usable.contains(forward.host); }
  bool operator()(SyncedSnippetCategory&) const { return true; }
  bool operator()(SyncedSnippet& snippet) const {
    // A lost category only unfiles the snippet, but a lost scope below drops it: clearing the
    // scope would widen where the snippet applies.
    if (!has_category(decoded, snippet.category)) snippet.category.reset();
    return std::visit(
        [&](const auto& scope) {
          using S = std::decay_t<decltype(scope)>;
          if constexpr (std::is_same_v<S, snippet_scope::All>) {
            return true;
          } else if constexpr (std::is_same_v<S, snippet_scope::Group>) {
            return typed_at<SyncedGroup>(decoded, "group", scope.id) != nullptr;
          } else {
            return usable.contains(scope.id);
          }
        },
        snippet.scope);
  }
  bool operator()(SyncedAiProvider&) const { return true; }
  bool operator()(EndpointSecret&) const { return true; }
  // Several kinds of secret share this type, so the record's kind decides which owner to look for.
  // Kinds not listed are dropped.
  bool operator()(SecretValue&) const {
    switch (kind) {
      case KindCase::secret_credential: return credential_of_kind(decoded, id, CredentialKind::password);
      case KindCase::secret_passphrase:
      case KindCase::secret_private_key: return credential_of_kind(decoded, id, CredentialKind::key);
      case KindCase::secret_totp: return owners.totp_hosts.contains(id);
      case KindCase::secret_login_rule: return owners.login_rule_refs.contains(id);
      case KindCase::secret_ai_key: return typed_at<SyncedAiProvider>(decoded, "ai_provider", id) != nullptr;
      default: return false;
    }
  }
};

bool is_rule_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// Without `min_reader` a record suits this reader; a value equal to `kReaderFormat` does too.
bool needs_newer_reader(const SyncRecord& record) {
  return record.min_reader && *record.min_reader > kReaderFormat;
}

std::optional<std::pair<std::string, std::string>> split_login_rule_ref(std::string_view id) {
  // The last "_" is the cut because a host id may contain one and a rule id may not: "host_id_r1"
  // gives "host_id" and "r1". A cut at 0, as in "_r1", would leave no host.
  const auto cut = id.rfind('_');
  if (cut == std::string_view::npos || cut == 0) return std::nullopt;
  const std::string_view rule = id.substr(cut + 1);
  if (rule.empty() || rule.size() > 16 || !std::ranges::all_of(rule, is_rule_char)) return std::nullopt;
  return std::pair{std::string(id.substr(0, cut)), std::string(rule)};
}

MergedData decode_merged_records(const RecordMap& records, bool allow_telnet) {
  MergedData out;
  const TypedRecords decoded = decode_each(records, allow_telnet, out.skipped);
  const Ids usable = usable_hosts(decoded);
  const HostSecretOwners owners = host_secret_owners(decoded, usable);
  for (const auto& [key, data] : decoded) {
    // `Keeper` edits this copy, while its lookups still see the record as decoded.
    RecordData copy = data;
    if (std::visit(Keeper{decoded, usable, owners, key.id, key.kind.kind_case()}, copy)) {
      out.records.emplace(key, std::move(copy));
    }
  }
  return out;
}

// Types other than forwards use their own equality. For forwards the fields are listed by hand, so
// a new field must be added here or its changes go unnoticed. With no target host, ports 5 and 6
// compare equal; with "db" on both sides they differ.
bool record_data_eq(const RecordData& a, const RecordData& b) {
  const auto* fa = std::get_if<SyncedForward>(&a);
  const auto* fb = std::get_if<SyncedForward>(&b);
  if (fa == nullptr || fb == nullptr) return a == b;
  const bool same_target =
      fa->target_host == fb->target_host && (!fa->target_host || fa->target_port == fb->target_port);
  return same_target && fa->host == fb->host && fa->name == fb->name && fa->kind == fb->kind &&
         fa->bind_host == fb->bind_host && fa->bind_port == fb->bind_port && fa->sort_order == fb->sort_order;
}

}  // namespace korvane::sync

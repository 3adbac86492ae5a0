/*
 * Turns one decoded sync record into a changed row in HostData, plus follow-up work queued in
 * ApplyLists. apply_synced_record sends secret kinds to apply_secret and hands other records to
 * the function for their type. A row function resolves ids, builds a fresh row, takes local-only
 * fields over from the old one, stores it and queues a save. Secrets and key files are only queued
 * here, not written. A host that names a credential, and a private key, need that credential's row
 * to be in HostData already, since a reserved id alone is not enough for them.
 */
#include <algorithm>
#include <filesystem>

#include "hosts/data/lookups.h"
#include "hosts/data/sync_apply.h"
#include "hosts/kept_keys/key_files.h"
#include "sync/fixup_decode.h"

// One synced record into the hosts data. References resolve through the id maps, which
// hold a reserved local id for every incoming row, so a record may name one applied
// later in the same pass. Fields sync never carries stay as the local row had them.

namespace korvane::hosts {

namespace {

using sync::KindCase;

// Gives none both for an absent reference and for an id the map lacks. Callers skip the record
// when its own id is missing, but mostly just drop a missing reference to another row.
std::optional<Id> look_up(const std::unordered_map<std::string, Id>& map, const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  const auto it = map.find(*id);
  return it == map.end() ? std::nullopt : std::optional(it->second);
}

// The pointer goes into the vector, so it is valid only until the next push_back or sort.
template <class T>
T* row_of(std::vector<T>& rows, Id id) {
  const auto it = std::ranges::find_if(rows, [&](const T& row) { return row.id == id; });
  return it == rows.end() ? nullptr : &*it;
}

// Replaces the row with the local id or appends it; true when it is new.
template <class T, class Keep>
bool put_row(std::vector<T>& rows, T row, Keep keep) {
  if (T* old = row_of(rows, row.id)) {
    // keep runs before the assignment, while the old row still holds the local values that the
    // fresh row must take over.
    keep(*old, row);
    *old = std::move(row);
    return false;
  }
  // A new row goes to the end whatever its sort_order, and the append may move the others in
  // memory, so earlier row pointers must not be used after it.
  rows.push_back(std::move(row));
  return true;
}

// The op holds the row's type, local id and new flag, not its field values.
void save(ApplyLists& lists, SyncedRow row, Id id, bool is_new) {
  lists.ops.emplace_back(apply_op::SaveRow{row, id, is_new});
}

void apply_group(HostData& d, const std::string& id, const sync::SyncedGroup& g, const SyncIdMaps& maps,
                 ApplyLists& lists) {
  const auto local = look_up(maps.groups, id);
  if (!local) return;
  // The true for expanded and the 0 for edited_ms only last for a new group; for a known one the
  // lambda below puts the local values back. A parent missing from the map leaves the group
  // without one.
  Group row{*local, g.name, look_up(maps.groups, g.parent), g.sort_order, true, id, 0};
  const bool is_new = put_row(d.groups, std::move(row), [](const Group& old, Group& fresh) {
    fresh.expanded = old.expanded;
    fresh.edited_ms = old.edited_ms;
  });
  save(lists, SyncedRow::group, *local, is_new);
}

void apply_category(HostData& d, const std::string& id, const sync::SyncedSnippetCategory& c, const SyncIdMaps& maps,
                    ApplyLists& lists) {
  const auto local = look_up(maps.categories, id);
  if (!local) return;
  auto parent = look_up(maps.categories, c.parent);
  // A category that names itself as parent is stored without one, so that a walk up the parents
  // does not loop on it.
  if (parent == local) parent.reset();
  SnippetCategory row{*local, c.name, parent, c.sort_order, id, 0};
  const bool is_new =
      put_row(d.snippet_categories, std::move(row),
              [](const SnippetCategory& old, SnippetCategory& fresh) { fresh.edited_ms = old.edited_ms; });
  save(lists, SyncedRow::category, *local, is_new);
}

// Agent is the fallback: its case breaks out to the last return, so a value outside the listed
// ones also gives Agent.
CredentialKind credential_kind_of(sync::CredentialKind kind) {
  switch (kind) {
    case sync::CredentialKind::password: return CredentialKind::Password;
    case sync::CredentialKind::key: return CredentialKind::Key;
    case sync::CredentialKind::agent: break;
  }
  return CredentialKind::Agent;
}

void apply_credential(HostData& d, const std::string& id, const sync::SyncedCredential& c, const SyncIdMaps& maps,
                      ApplyLists& lists) {
  const auto local = look_up(maps.credentials, id);
  if (!local) return;
  // The record carries no key path, so a credential new to this computer starts with none until
  // its private key is handled.
  Credential row{*local, id, c.name, credential_kind_of(c.kind), c.username, std::nullopt, c.sort_order, 0};
  if (const Credential* old = row_of(d.credentials, *local)) {
    // Copied by hand here because the keep lambda passed to put_row below is empty.
    row.edited_ms = old->edited_ms;
    if (row.kind == CredentialKind::Key) {
      row.key_path = old->key_path;
    } else if (old->key_path && is_managed_key_file(d, *old->key_path) &&
               count_key_path_users(d.credentials, *old->key_path) == 1) {
      // The credential is no longer a key, so its managed file is queued for removal, provided it
      // is the only user. The old row is still in the list and counts as one, so this must run
      // before put_row. If two credentials share a path the count is 2 and the file stays.
      lists.applied.key_file_removals.push_back(
          {sync::RecordKey{sync::RecordKind{"secret.private_key"}, id}, *old->key_path});
    }
  }
  // Copied now because the row is moved away on the next line and the hosts loop still needs the
  // name.
  const std::string username = row.username;
  const bool is_new = put_row(d.credentials, std::move(row), [](const Credential&, Credential&) {});
  for (auto* hosts : {&d.hosts, &d.temporary_hosts}) {
    for (auto& h : *hosts) {
      // Hosts that follow the credential store a copy of its username, which has to be refreshed.
      // If it changes from "ana" to "bo", followers get "bo", while a host with its own username
      // keeps that.
      if (h.credential_id == local && h.username_follows_credential) h.username = username;
    }
  }
  save(lists, SyncedRow::credential, *local, is_new);
}

// The credential must exist as a row, not just as a reserved id, because its username is read
// here. If there is no row yet, the host falls through to signing in with its own details.
void sign_in(const HostData& d, const sync::SyncedHost& h, const SyncIdMaps& maps, Host& row) {
  const auto credential = look_up(maps.credentials, h.credential);
  const Credential* known = credential ? d.find_credential(*credential) : nullptr;
  if (known != nullptr) {
    row.credential_id = known->id;
    row.no_password = false;
    // A username equal to the credential's counts as following it. With credential "root", a
    // record saying "root" or nothing follows, and one saying "deploy" is kept as the host's own.
    if (h.credential_username && *h.credential_username != known->username) {
      row.username = *h.credential_username;
      row.username_follows_credential = false;
    } else {
      row.username = known->username;
      row.username_follows_credential = true;
    }
    return;
  }
  row.credential_id.reset();
  row.no_password = h.auth == sync::HostAuth::no_password;
  // For a host whose credential could not be found, the username it had set over the credential is
  // still better than none, so it is tried before the empty string.
  row.username = h.username.value_or(h.credential_username.value_or(std::string()));
  row.username_follows_credential = false;
}

Route route_of_record(const sync::HostRoute& route, const SyncIdMaps& maps) {
  if (const auto* jump = std::get_if<sync::host_route::Jump>(&route)) {
    RouteJump out;
    // An unknown hop stays in the chain as an empty entry instead of being left out. Hops known,
    // unknown, known give three entries with the middle one empty, so the route is not quietly
    // shortened.
    for (const auto& hop : jump->hops) out.chain.push_back(look_up(maps.hosts, hop));
    return out;
  }
  if (const auto* proxy = std::get_if<sync::host_route::Proxy>(&route)) {
    RouteProxy out{proxy->proxy.kind == sync::ProxyKind::http ? ProxyKind::Http : ProxyKind::Socks5, proxy->proxy.host,
                   proxy->proxy.port, std::nullopt};
    // An empty proxy username is stored as none, so that the two forms do not count as different.
    if (proxy->proxy.username && !proxy->proxy.username->empty()) out.username = proxy->proxy.username;
    return out;
  }
  if (const auto* command = std::get_if<sync::host_route::Command>(&route)) return RouteProxyCommand{command->command};
  return RouteDirect{};
}

void apply_host(HostData& d, const std::string& id, const sync::SyncedHost& h, const SyncIdMaps& maps,
                ApplyLists& lists) {
  const auto local = look_up(maps.hosts, id);
  if (!local) return;
  // Starts from a default Host, so whatever neither the record nor the lambda at the end sets is
  // reset to its default.
  Host row;
  row.id = *local;
  row.public_id = id;
  row.group_id = look_up(maps.groups, h.group);
  row.sort_order = h.sort_order;
  row.name = h.name;
  row.address = h.address;
  row.port = h.port;
  row.notes = h.notes;
  row.backspace = h.backspace == sync::BackspaceKey::del ? BackspaceMode::Delete : BackspaceMode::ControlH;
  row.line_delay_ms = h.line_delay_ms;
  row.character_delay_ms = h.character_delay_ms;
  sign_in(d, h, maps, row);
  row.route = route_of_record(h.route, maps);
  if (h.protocol == sync::HostProtocol::telnet) {
    // Missing prompts become empty strings, the reverse of none_if_empty on the collecting side.
    const sync::TelnetPrompts prompts = h.telnet.value_or(sync::TelnetPrompts{});
    row.protocol = ProtocolTelnet{prompts.user_prompt.value_or(""), prompts.pass_prompt.value_or("")};
    // A hidden rule arrives with an empty send text, because host_record blanks it; the real text
    // travels as a secret.login_rule record.
    for (const auto& rule : h.login_rules) row.login_rules.push_back({rule.id, rule.expect, rule.send, rule.hidden});
  } else {
    // Only the fields of the chosen protocol are filled. A host that changes from telnet to SSH
    // therefore loses its login rules, and one going the other way loses its login commands and
    // the other SSH settings.
    row.protocol = ProtocolSsh{};
    row.login_commands = h.login_commands;
    row.legacy_algorithms = h.legacy_algorithms;
    row.shell_only = h.shell_only;
    if (h.totp) row.one_time_code = OneTimeCode{true, h.totp->prompt};
    row.history_file = h.history_file;
  }
  // Fields that sync does not carry must be listed here. One that is left out falls back to its
  // default whenever a record for a known host is applied.
  const bool is_new = put_row(d.hosts, std::move(row), [](const Host& old, Host& fresh) {
    fresh.os = old.os;
    fresh.sidebar_tool = old.sidebar_tool;
    fresh.sync_browsing = old.sync_browsing;
    fresh.directory_follow = old.directory_follow;
    fresh.edited_ms = old.edited_ms;
  });
  // Comes after put_row, so that nothing the index held from before the change outlives it.
  d.host_index.forget();
  save(lists, SyncedRow::host, *local, is_new);
}

// Bookmarks have no local id; host, side and path identify them. A record for an unknown host is
// dropped, as there is nothing to attach it to.
void apply_bookmark(HostData& d, const sync::SyncedBookmark& b, const SyncIdMaps& maps, ApplyLists& lists) {
  const auto host = look_up(maps.hosts, b.host);
  if (!host) return;
  auto& paths = d.bookmarks[{*host, Side::Remote}];
  // A path already in the list is not added twice; only its order changes.
  if (std::ranges::find(paths, b.path) == paths.end()) paths.push_back(b.path);
  // Must be set before the sort below, which reads the orders from this map.
  d.bookmark_orders[{*host, Side::Remote, b.path}].sort_order = b.sort_order;
  if (paths.size() > 1) sort_bookmark_paths(paths, d, *host, Side::Remote);
  lists.ops.emplace_back(apply_op::AddBookmark{*host, b.path});
}

ForwardKind forward_kind_of(sync::ForwardKind kind) {
  switch (kind) {
    case sync::ForwardKind::local: return ForwardKind::Local;
    case sync::ForwardKind::remote: return ForwardKind::Remote;
    case sync::ForwardKind::dynamic: break;
  }
  return ForwardKind::Dynamic;
}

void apply_forward(HostData& d, const std::string& id, const sync::SyncedForward& f, const SyncIdMaps& maps,
                   ApplyLists& lists) {
  const auto local = look_up(maps.forwards, id);
  const auto host = look_up(maps.hosts, f.host);
  // Unlike a group's parent, the host is required: a forward without one is dropped, not stored
  // with an empty reference.
  if (!local || !host) return;
  // auto_start is false for a new forward, so one that arrives by sync is not set to start by
  // itself. For a known forward the local choice is kept.
  Forward row{*local,       *host, f.name, forward_kind_of(f.kind), f.bind_host, f.bind_port, std::nullopt, false,
              f.sort_order, id,    0};
  // No target host leaves the target empty, as for dynamic forwards; a host without a port gets
  // port 0.
  if (f.target_host) row.target = ForwardTarget{*f.target_host, f.target_port.value_or(0)};
  const bool is_new = put_row(d.forwards, std::move(row), [](const Forward& old, Forward& fresh) {
    fresh.auto_start = old.auto_start;
    fresh.edited_ms = old.edited_ms;
  });
  save(lists, SyncedRow::forward, *local, is_new);
}

void apply_snippet(HostData& d, const std::string& id, const sync::SyncedSnippet& s, const SyncIdMaps& maps,
                   ApplyLists& lists) {
  const auto local = look_up(maps.snippets, id);
  if (!local) return;
  SnippetScope scope = ScopeEveryHost{};
  if (const auto* group = std::get_if<sync::snippet_scope::Group>(&s.scope)) {
    const auto target = look_up(maps.groups, group->id);
    // Dropped instead of falling back to the scope set above, which would offer a snippet meant
    // for one group on every host.
    if (!target) return;
    scope = ScopeGroup{*target};
  } else if (const auto* host = std::get_if<sync::snippet_scope::Host>(&s.scope)) {
    const auto target = look_up(maps.hosts, host->id);
    if (!target) return;
    scope = ScopeHost{*target};
  }
  // A missing category is harmless by comparison: the snippet is kept and just has no category.
  Snippet row{*local,      look_up(maps.categories, s.category), s.name, s.command, scope, s.run_on_click, id, 0,
              s.sort_order};
  const bool is_new =
      put_row(d.snippets, std::move(row), [](const Snippet& old, Snippet& fresh) { fresh.edited_ms = old.edited_ms; });
  save(lists, SyncedRow::snippet, *local, is_new);
}

// As with credentials, the last protocol doubles as the fallback for unlisted values.
ProviderProtocol protocol_of(sync::ProviderProtocol protocol) {
  switch (protocol) {
    case sync::ProviderProtocol::anthropic: return ProviderProtocol::Anthropic;
    case sync::ProviderProtocol::openai: return ProviderProtocol::OpenAi;
    case sync::ProviderProtocol::openai_responses: break;
  }
  return ProviderProtocol::OpenAiResponses;
}

void apply_provider(HostData& d, const std::string& id, const sync::SyncedAiProvider& p, const SyncIdMaps& maps,
                    ApplyLists& lists) {
  const auto local = look_up(maps.providers, id);
  if (!local) return;
  AiProvider row{*local, id, p.name, protocol_of(p.protocol), p.base_url, p.models, p.sort_order, 0, std::nullopt};
  if (p.context_window) row.context_window = static_cast<std::int64_t>(*p.context_window);
  const bool is_new = put_row(d.ai_providers, std::move(row),
                              [](const AiProvider& old, AiProvider& fresh) { fresh.edited_ms = old.edited_ms; });
  save(lists, SyncedRow::provider, *local, is_new);
}

// The record key goes along with the keychain entry, because the two are named differently for
// passwords and proxies.
void write_secret(ApplyLists& lists, const sync::RecordKind& kind, const std::string& id, keychain::SecretId entry,
                  base::SecretString value) {
  lists.applied.secret_writes.push_back({sync::RecordKey{kind, id}, std::move(entry), std::move(value)});
}

void apply_private_key(HostData& d, const std::string& id, base::SecretString key, const SyncIdMaps& maps,
                       ApplyLists& lists) {
  const auto local = look_up(maps.credentials, id);
  const Credential* credential = local ? d.find_credential(*local) : nullptr;
  // Without the credential's row there is nothing to give the key to, so the key is dropped.
  // Credentials therefore have to be applied before their private keys.
  if (credential == nullptr) return;
  std::optional<std::string> overwrite;
  if (credential->key_path && is_managed_key_file(d, *credential->key_path) &&
      count_key_path_users(d.credentials, *credential->key_path) == 1) {
    // The present file is named for overwriting only if it lies in the managed folder and no other
    // credential uses it. Otherwise overwrite stays empty, so a shared file or one elsewhere on
    // disk is not replaced.
    overwrite = credential->key_path;
  }
  lists.applied.key_file_writes.push_back({std::move(key), std::move(overwrite), std::nullopt, id});
}

// Takes the record by value so that the secret can be moved on into the queue without another
// copy.
void apply_secret(HostData& d, const std::string& id, const sync::RecordKind& kind, sync::RecordData record,
                  const SyncIdMaps& maps, ApplyLists& lists) {
  using keychain::SecretId;
  if (auto* endpoint = std::get_if<sync::EndpointSecret>(&record)) {
    // Password and proxy entries are named by user, host and port, which the record carries itself
    // because its id is derived from them and cannot be turned back.
    SecretId entry = kind.kind_case() == KindCase::secret_password
                         ? SecretId::password(endpoint->user, endpoint->host, endpoint->port)
                         : SecretId::proxy(endpoint->user, endpoint->host, endpoint->port);
    write_secret(lists, kind, id, std::move(entry), std::move(endpoint->value));
    return;
  }
  auto* secret = std::get_if<sync::SecretValue>(&record);
  if (secret == nullptr) return;
  switch (kind.kind_case()) {
    case KindCase::secret_credential:
      write_secret(lists, kind, id, SecretId::credential(id), std::move(secret->value));
      break;
    case KindCase::secret_totp: write_secret(lists, kind, id, SecretId::totp(id), std::move(secret->value)); break;
    case KindCase::secret_ai_key: write_secret(lists, kind, id, SecretId::ai_key(id), std::move(secret->value)); break;
    case KindCase::secret_login_rule:
      // The id holds two parts, the host's id and the rule's. One that does not split is ignored,
      // as no keychain entry can be named from it.
      if (auto parts = sync::split_login_rule_ref(id)) {
        write_secret(lists, kind, id, SecretId::login_rule(parts->first, parts->second), std::move(secret->value));
      }
      break;
    // Kept in a list of their own by credential id: the keychain names a passphrase by the key
    // file's path, which may change when the key itself is applied.
    case KindCase::secret_passphrase: lists.passphrases.push_back({id, std::move(secret->value)}); break;
    case KindCase::secret_private_key: apply_private_key(d, id, std::move(secret->value), maps, lists); break;
    default: break;
  }
}

}  // namespace

void apply_synced_record(HostData& d, const std::string& id, const sync::RecordKind& kind, sync::RecordData record,
                         const SyncIdMaps& maps, ApplyLists& lists) {
  if (kind.is_secret()) return apply_secret(d, id, kind, std::move(record), maps, lists);
  // A type without a branch here compiles and does nothing, so a new kind of row record needs its
  // own line.
  std::visit(
      [&](const auto& data) {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, sync::SyncedGroup>) apply_group(d, id, data, maps, lists);
        if constexpr (std::is_same_v<T, sync::SyncedSnippetCategory>) apply_category(d, id, data, maps, lists);
        if constexpr (std::is_same_v<T, sync::SyncedCredential>) apply_credential(d, id, data, maps, lists);
        if constexpr (std::is_same_v<T, sync::SyncedHost>) apply_host(d, id, data, maps, lists);
        if constexpr (std::is_same_v<T, sync::SyncedBookmark>) apply_bookmark(d, data, maps, lists);
        if constexpr (std::is_same_v<T, sync::SyncedForward>) apply_forward(d, id, data, maps, lists);
        if constexpr (std::is_same_v<T, sync::SyncedSnippet>) apply_snippet(d, id, data, maps, lists);
        if constexpr (std::is_same_v<T, sync::SyncedAiProvider>) apply_provider(d, id, data, maps, lists);
      },
      record);
}

// Equal sort orders fall back to the local id, so the result does not depend on arrival order.
// Pairs of order and id (1,7), (1,3), (0,9) come out as 9, 3, 7.
void sort_forwards(std::vector<Forward>& forwards) {
  std::ranges::stable_sort(forwards, [](const Forward& a, const Forward& b) {
    return std::pair{a.sort_order, a.id} < std::pair{b.sort_order, b.id};
  });
}

void sort_ai_providers(std::vector<AiProvider>& providers) {
  std::ranges::stable_sort(providers, [](const AiProvider& a, const AiProvider& b) {
    return std::pair{a.sort_order, a.id} < std::pair{b.sort_order, b.id};
  });
}

// A path with no stored order counts as 0, and ties go by the path's text. With "/var" at 0,
// "/etc" without an order and "/a" at 2, the result is "/etc", "/var", "/a".
void sort_bookmark_paths(std::vector<std::string>& paths, const HostData& d, Id host, Side side) {
  auto order = [&](const std::string& path) {
    const auto it = d.bookmark_orders.find({host, side, path});
    return it == d.bookmark_orders.end() ? std::int64_t{0} : it->second.sort_order;
  };
  std::ranges::stable_sort(paths, [&](const std::string& a, const std::string& b) {
    const auto oa = order(a);
    const auto ob = order(b);
    return oa != ob ? oa < ob : a < b;
  });
}

// Decides which key files this code may queue for removal or overwriting; a key the user keeps
// outside the folder is left alone.
bool is_managed_key_file(const HostData& d, const std::string& path) {
  return kept_keys::is_in_key_folder(d.keys_folder, path);
}

}  // namespace korvane::hosts

/*
 * Builds the local side of a sync round: rows become records first, and secret values are read in
 * a second step. IdsOf translates local ids to sync ids for the references between rows; serial
 * hosts are left out of it, so references to them resolve to none. collect_sync_records also lists
 * the secrets the rows call for, each with its source and edit stamp. gather_local_records walks
 * that list, skips pending and unchanged entries, and joins the values it reads to the row
 * records. The pending list must be sorted in between, because the second step searches it by
 * halves.
 */
#include "hosts/data/sync_collect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "base/unicode.h"
#include "base/unique_fd.h"
#include "hosts/kept_keys/key_files.h"
#include "hosts/target/connection_target.h"
#include "sync/hex.h"

namespace korvane::hosts {

namespace {

using sync::RecordKey;
using sync::RecordKind;

// Zero and negative times both become 0. A plain cast would turn -1 into the largest unsigned
// number, which would look like the newest edit of all.
std::uint64_t stamp_of(std::int64_t edited_ms) {
  return edited_ms > 0 ? static_cast<std::uint64_t>(edited_ms) : 0;
}

std::optional<std::string> none_if_empty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional(text);
}

// Sync ids of the rows, by local id.
struct IdsOf {
  // Temporary hosts are not in the maps either, as only d.hosts is read, so nothing that refers to
  // them resolves.
  std::map<Id, std::string> groups, hosts, categories;

  explicit IdsOf(const HostData& d) {
    for (const auto& g : d.groups) groups.emplace(g.id, g.sync_id);
    for (const auto& h : d.hosts)
      if (!h.is_serial()) hosts.emplace(h.id, h.public_id);
    for (const auto& c : d.snippet_categories) categories.emplace(c.id, c.sync_id);
  }
  // Gives none for no reference and for one whose row is gone or left out; callers decide whether
  // that drops the record or just the reference.
  static std::optional<std::string> of(const std::map<Id, std::string>& ids, std::optional<Id> id) {
    if (!id) return std::nullopt;
    const auto it = ids.find(*id);
    return it == ids.end() ? std::nullopt : std::optional(it->second);
  }
};

void sign_in_of(const HostData& d, const Host& h, sync::SyncedHost& out) {
  // An id whose credential no longer exists counts as no credential, and the host is then sent
  // with its own sign-in.
  const Credential* credential = h.credential_id ? d.find_credential(*h.credential_id) : nullptr;
  if (credential != nullptr) {
    out.auth = sync::HostAuth::credential;
    out.credential = credential->keychain_id;
    // Sent only when the host has a username of its own. Left empty, it tells the other side to
    // follow the credential, which is how sign_in reads it.
    out.credential_username = h.username_follows_credential ? std::nullopt : none_if_empty(h.username);
    return;
  }
  out.auth = h.no_password ? sync::HostAuth::no_password : sync::HostAuth::password;
  out.username = h.username;
}

sync::HostRoute route_of(const IdsOf& ids, const Route& route) {
  if (const auto* jump = std::get_if<RouteJump>(&route)) {
    sync::host_route::Jump out;
    // A hop that does not resolve is sent as an empty entry, so the chain keeps its length and
    // order.
    for (const auto& hop : jump->chain) out.hops.push_back(IdsOf::of(ids.hosts, hop));
    return out;
  }
  if (const auto* proxy = std::get_if<RouteProxy>(&route)) {
    return sync::host_route::Proxy{
        sync::RouteProxy{proxy->kind == ProxyKind::Http ? sync::ProxyKind::http : sync::ProxyKind::socks5, proxy->host,
                         proxy->port, proxy->username}};
  }
  if (const auto* command = std::get_if<RouteProxyCommand>(&route)) return sync::host_route::Command{command->command};
  return sync::host_route::Direct{};
}

sync::SyncedHost host_record(const HostData& d, const IdsOf& ids, const Host& h) {
  sync::SyncedHost out;
  out.name = h.name;
  out.address = h.address;
  out.port = h.port;
  out.group = IdsOf::of(ids.groups, h.group_id);
  out.sort_order = h.sort_order;
  sign_in_of(d, h, out);
  out.route = route_of(ids, h.route);
  out.notes = h.notes;
  out.backspace = h.backspace == BackspaceMode::Delete ? sync::BackspaceKey::del : sync::BackspaceKey::control_h;
  out.line_delay_ms = h.line_delay_ms;
  out.character_delay_ms = h.character_delay_ms;
  if (const auto* telnet = std::get_if<ProtocolTelnet>(&h.protocol)) {
    out.protocol = sync::HostProtocol::telnet;
    out.telnet = sync::TelnetPrompts{none_if_empty(telnet->user_prompt), none_if_empty(telnet->pass_prompt)};
    for (const auto& rule : h.login_rules) {
      // The text of a hidden rule must not travel in the plain host record. It is blanked here and
      // sent as a secret.login_rule record, which collect_secret_refs lists.
      out.login_rules.push_back({rule.rule_id, rule.expect, rule.hidden ? std::string() : rule.send, rule.hidden});
    }
    // Returns before the SSH fields, so leftovers of them in a telnet row are not sent.
    return out;
  }
  if (h.one_time_code.on) out.totp = sync::TotpPrompt{h.one_time_code.prompt};
  out.login_commands = h.login_commands;
  out.legacy_algorithms = h.legacy_algorithms;
  out.shell_only = h.shell_only;
  out.history_file = h.history_file;
  return out;
}

// This and the two mappings below are the reverse of those in sync_apply_record.cpp. A new value
// has to be added on both sides, or it falls back to the last case.
sync::CredentialKind credential_kind(CredentialKind kind) {
  switch (kind) {
    case CredentialKind::Password: return sync::CredentialKind::password;
    case CredentialKind::Key: return sync::CredentialKind::key;
    case CredentialKind::Agent: break;
  }
  return sync::CredentialKind::agent;
}

sync::ForwardKind forward_kind(ForwardKind kind) {
  switch (kind) {
    case ForwardKind::Local: return sync::ForwardKind::local;
    case ForwardKind::Remote: return sync::ForwardKind::remote;
    case ForwardKind::Dynamic: break;
  }
  return sync::ForwardKind::dynamic;
}

sync::ProviderProtocol provider_protocol(ProviderProtocol protocol) {
  switch (protocol) {
    case ProviderProtocol::Anthropic: return sync::ProviderProtocol::anthropic;
    case ProviderProtocol::OpenAi: return sync::ProviderProtocol::openai;
    case ProviderProtocol::OpenAiResponses: break;
  }
  return sync::ProviderProtocol::openai_responses;
}

// Row stamps pass through stamp_of here, so callers hand over the raw edited_ms.
void add(std::vector<sync::LocalRecord>& out, std::string_view kind, std::string id, sync::RecordData data,
         std::int64_t edited_ms) {
  out.push_back({RecordKind{std::string(kind)}, std::move(id), std::move(data), stamp_of(edited_ms)});
}

void collect_rows(const HostData& d, const IdsOf& ids, std::vector<sync::LocalRecord>& out) {
  for (const auto& g : d.groups) {
    add(out, "group", g.sync_id, sync::SyncedGroup{g.name, IdsOf::of(ids.groups, g.parent_id), g.sort_order},
        g.edited_ms);
  }
  for (const auto& c : d.credentials) {
    add(out, "credential", c.keychain_id,
        sync::SyncedCredential{c.name, credential_kind(c.kind), c.username, c.sort_order}, c.edited_ms);
  }
  for (const auto& h : d.hosts) {
    if (!h.is_serial()) add(out, "host", h.public_id, host_record(d, ids, h), h.edited_ms);
  }
  for (const auto& [where, paths] : d.bookmarks) {
    const auto host = ids.hosts.find(where.first);
    // Only bookmarks on the remote side of a synced host are sent; those for local folders stay on
    // this computer.
    if (where.second != Side::Remote || host == ids.hosts.end()) continue;
    for (const auto& path : paths) {
      const auto order = d.bookmark_orders.find({where.first, Side::Remote, path});
      const BookmarkOrder kept = order == d.bookmark_orders.end() ? BookmarkOrder{} : order->second;
      // A bookmark has no stored id, so one is derived from the host's sync id and the path. The
      // local host id would not do, since it differs between computers.
      add(out, "bookmark", sync::derive_pair_id(host->second, path),
          sync::SyncedBookmark{host->second, path, kept.sort_order}, kept.edited_ms);
    }
  }
  for (const auto& f : d.forwards) {
    const auto host = ids.hosts.find(f.host_id);
    if (host == ids.hosts.end()) continue;
    sync::SyncedForward out_forward{host->second, f.name, forward_kind(f.kind), f.bind_host, f.bind_port,
                                    {},           {},     f.sort_order};
    // A target left on a dynamic forward is not sent, because that kind has no fixed target.
    if (f.kind != ForwardKind::Dynamic && f.target) {
      out_forward.target_host = f.target->host;
      out_forward.target_port = f.target->port;
    }
    add(out, "forward", f.sync_id, std::move(out_forward), f.edited_ms);
  }
  for (const auto& c : d.snippet_categories) {
    add(out, "snippet_category", c.sync_id,
        sync::SyncedSnippetCategory{c.name, IdsOf::of(ids.categories, c.parent_id), c.sort_order}, c.edited_ms);
  }
  for (const auto& s : d.snippets) {
    sync::SnippetScope scope = sync::snippet_scope::All{};
    if (const auto* group = std::get_if<ScopeGroup>(&s.scope)) {
      const auto id = IdsOf::of(ids.groups, group->group_id);
      // A snippet whose group is gone is skipped. Sending it with the scope set above would make
      // it apply to every host.
      if (!id) continue;
      scope = sync::snippet_scope::Group{*id};
    } else if (const auto* host = std::get_if<ScopeHost>(&s.scope)) {
      const auto id = IdsOf::of(ids.hosts, host->host_id);
      if (!id) continue;
      scope = sync::snippet_scope::Host{*id};
    }
    add(out, "snippet", s.sync_id,
        sync::SyncedSnippet{IdsOf::of(ids.categories, s.category_id), s.name, s.command, std::move(scope),
                            s.run_on_click, s.sort_order},
        s.edited_ms);
  }
  for (const auto& p : d.ai_providers) {
    std::optional<std::uint64_t> window;
    // Zero and negative sizes are sent as none, which also keeps a negative number from wrapping
    // in the unsigned cast.
    if (p.context_window && *p.context_window > 0) window = static_cast<std::uint64_t>(*p.context_window);
    add(out, "ai_provider", p.public_id,
        sync::SyncedAiProvider{p.name, provider_protocol(p.protocol), p.base_url, p.models, p.sort_order, window},
        p.edited_ms);
  }
}

// The references in the order met; the first of a record key wins.
struct SecretRefs {
  std::vector<SecretRef> list;
  std::set<RecordKey> taken;
};

void add_secret_ref(SecretRefs& refs, const HostData& d, std::string_view kind, std::string id, SecretSourceOf source) {
  RecordKey key{RecordKind{std::string(kind)}, std::move(id)};
  // Several rows can lead to one secret: two hosts with the same user, address and port share a
  // password entry. The first one is listed and the rest stop here.
  if (!refs.taken.insert(key).second) return;
  const auto stamp = d.secret_edits.find({key.kind.name, key.id});
  const std::uint64_t edited = stamp == d.secret_edits.end() ? 0 : stamp_of(stamp->second);
  const auto absent = d.secrets_absent.find({key.kind.name, key.id});
  // An absence counts only for the edit it was noted at. Absent at 100 and last edited at 100 is
  // known absent; after an edit at 200 the stamps differ and the secret is looked up again.
  const bool known_absent = absent != d.secrets_absent.end() && absent->second == edited;
  // The key is moved into the list here, so the lookups that use it have to come first.
  refs.list.push_back({std::move(key), std::move(source), edited, known_absent});
}

std::vector<SecretRef> collect_secret_refs(const HostData& d) {
  using keychain::SecretId;
  SecretRefs refs;
  for (const auto& h : d.hosts) {
    if (h.is_serial()) continue;
    // One host can yield several entries, so each is sorted by its own kind, and entries of other
    // kinds are passed over.
    for (const auto& entry : target_secret_keys(connection_target_of(d, h))) {
      if (entry.kind == SecretId::Kind::Password) {
        // The record id comes from the endpoint and not from the host row, which is what lets
        // add_secret_ref spot hosts that share a password.
        add_secret_ref(refs, d, "secret.password", sync::derive_id(entry.user, entry.host, entry.port), entry);
      } else if (entry.kind == SecretId::Kind::Proxy) {
        add_secret_ref(refs, d, "secret.proxy", sync::derive_id(entry.user, entry.host, entry.port), entry);
      }
    }
    if (h.is_ssh() && h.one_time_code.on)
      add_secret_ref(refs, d, "secret.totp", h.public_id, SecretId::totp(h.public_id));
    if (h.is_telnet()) {
      for (const auto& entry : login_rule_secret_keys(h)) {
        add_secret_ref(refs, d, "secret.login_rule", sync::format_record_ref(entry.owner, entry.rule), entry);
      }
    }
  }
  for (const auto& c : d.credentials) {
    if (c.kind == CredentialKind::Password) {
      add_secret_ref(refs, d, "secret.credential", c.keychain_id, SecretId::credential(c.keychain_id));
    } else if (c.kind == CredentialKind::Key && kept_keys::key_path_in_folder(c, d.keys_folder)) {
      // Only key files in the managed folder take part; a key kept elsewhere is sent as a
      // credential without its file. The path is read without a check here because the condition
      // above has already looked at it.
      add_secret_ref(refs, d, "secret.private_key", c.keychain_id, KeyFileSource{*c.key_path});
      // The keychain entry goes by the file's path, but the record goes by the credential's id,
      // since the path can differ on another computer.
      add_secret_ref(refs, d, "secret.passphrase", c.keychain_id, SecretId::passphrase(*c.key_path));
    }
  }
  for (const auto& p : d.ai_providers)
    add_secret_ref(refs, d, "secret.ai_key", p.public_id, SecretId::ai_key(p.public_id));
  // The move is needed: list is a member of refs, not a local variable, so a plain return would
  // copy it.
  return std::move(refs.list);
}

// The key file's text when it is UTF-8 and no larger than the limit; none for anything else.
std::optional<base::SecretString> read_key_file(const std::string& path) {
  // O_NOFOLLOW makes the open fail if the path itself is a symbolic link, and O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  // Checked on the open descriptor and not on the path, so the file tested is the same one that is
  // read, even if the path is replaced in between.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uintmax_t>(info.st_size) > kSyncedKeyFileLimit) {
    return std::nullopt;
  }
  base::SecretString text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    // The buffer may hold part of the key from an earlier pass, so it is wiped on this way out
    // too.
    if (n < 0) {
      base::secure_zero(chunk, sizeof chunk);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(std::string_view(chunk, static_cast<std::size_t>(n)));
    // The file can grow after the size check, so the limit is tested again while reading. At most
    // one chunk goes past it: 65536 + 4096 = 69632 bytes.
    if (text.size() > kSyncedKeyFileLimit) break;
  }
  base::secure_zero(chunk, sizeof chunk);
  // A file that is too large is refused, not cut short, as half a key would be of no use.
  if (text.size() > kSyncedKeyFileLimit || !base::is_valid_utf8(text.view())) return std::nullopt;
  return text;
}

sync::RecordData secret_data(const SecretRef& ref, base::SecretString value) {
  const auto kind = ref.key.kind.kind_case();
  if (kind == sync::KindCase::secret_password || kind == sync::KindCase::secret_proxy) {
    // Relies on collect_secret_refs giving these two kinds a keychain source; a key file source
    // here would make std::get throw.
    const auto& entry = std::get<keychain::SecretId>(ref.source);
    return sync::EndpointSecret{entry.user, entry.host, entry.port, std::move(value)};
  }
  return sync::SecretValue{std::move(value)};
}

// Besides the values read, this sorts the rest: held are key files that could not be read, marks
// are secrets unchanged since last seen, absent are those looked up and not found.
struct SecretPart {
  std::vector<sync::LocalRecord> records;
  std::vector<RecordKey> held;
  std::vector<sync::SecretMark> marks;
  std::vector<sync::SecretMark> absent;
  bool complete = true;
};

SecretPart read_secrets(const CollectedRecords& collected, keychain::CredentialStore& secrets,
                        const sync::SyncState& state) {
  SecretPart part;
  // When the store refuses, even key files are not read, and the whole secret part counts as
  // incomplete.
  if (!secrets.prepare_read()) return {{}, {}, {}, {}, false};
  for (const auto& ref : collected.secrets) {
    // Needs pending in sorted order, which collect_sync_records sees to. The skipped keys are not
    // lost: gather_local_records adds them to the held keys.
    if (std::ranges::binary_search(collected.pending, ref.key)) continue;
    std::optional<base::SecretString> value;
    if (const auto* file = std::get_if<KeyFileSource>(&ref.source)) {
      // Key files are read in each round without comparing stamps, unlike keychain entries.
      value = read_key_file(file->path);
      if (!value) {
        // An unreadable file does not mean the key was deleted, so its key is reported as held
        // instead of just missing from the records.
        part.held.push_back(ref.key);
        continue;
      }
    } else {
      const auto seen = state.edited_seen.find(ref.key);
      // If the state has seen this secret at the same stamp, for example 500 and 500, a mark is
      // enough and the keychain is not asked. Any other stamp leads to a read.
      if (seen != state.edited_seen.end() && seen->second == ref.edited_ms) {
        part.marks.push_back({ref.key, ref.edited_ms});
        continue;
      }
      if (ref.known_absent) continue;
      auto read = secrets.get(std::get<keychain::SecretId>(ref.source));
      // One failed read throws away everything gathered so far, so that a partial set of secrets
      // is not taken for the full one. A missing entry is different: it reads fine and gives no
      // value.
      if (!read) return {{}, {}, {}, {}, false};
      value = std::move(*read);
      if (!value || value->empty()) {
        part.absent.push_back({ref.key, ref.edited_ms});
        continue;
      }
    }
    // Stops an empty key file, which gives no record; empty keychain values were already sorted
    // out above.
    if (!value || value->empty()) continue;
    part.records.push_back({ref.key.kind, ref.key.id, secret_data(ref, std::move(*value)), ref.edited_ms});
  }
  return part;
}

}  // namespace

CollectedRecords collect_sync_records(const HostData& data) {
  CollectedRecords out;
  const IdsOf ids(data);
  collect_rows(data, ids, out.records);
  out.secrets = collect_secret_refs(data);
  for (const auto& mark : data.pending) out.pending.push_back(RecordKey{mark.kind, mark.id});
  // read_secrets finds keys in this list by binary search, which gives wrong answers on unsorted
  // data.
  std::ranges::sort(out.pending);
  // Taken from the same copy as the rows, so it tells which state of the data these records show.
  out.sync_revision = data.change_counter;
  return out;
}

// A field that the collecting code starts to read must be added here as well, or the worker finds
// it empty although the real data has it.
HostData sync_rows_of(const HostData& d) {
  HostData rows;
  rows.groups = d.groups;
  rows.hosts = d.hosts;
  rows.temporary_hosts = d.temporary_hosts;
  rows.link_hosts = d.link_hosts;
  rows.handed_over_hosts = d.handed_over_hosts;
  rows.forwards = d.forwards;
  rows.credentials = d.credentials;
  rows.snippet_categories = d.snippet_categories;
  rows.snippets = d.snippets;
  rows.ai_providers = d.ai_providers;
  rows.bookmarks = d.bookmarks;
  rows.bookmark_orders = d.bookmark_orders;
  rows.legacy_servers = d.legacy_servers;
  rows.secret_edits = d.secret_edits;
  rows.secrets_absent = d.secrets_absent;
  rows.pending = d.pending;
  rows.next = d.next;
  rows.change_counter = d.change_counter;
  rows.keys_folder = d.keys_folder;
  return rows;
}

sync::LocalRecords gather_local_records(const CollectedRecords& collected, keychain::CredentialStore& secrets,
                                        const sync::SyncState& state, std::vector<sync::SecretMark>* absent) {
  SecretPart part = read_secrets(collected, secrets, state);
  sync::LocalRecords out;
  // Copied, not moved, because collected is const and stays whole for the caller. The row records
  // are complete even if the secrets could not be read.
  out.records = collected.records;
  for (auto& record : part.records) out.records.push_back(std::move(record));
  out.held_keys = std::move(part.held);
  // Pending keys of every kind are held here, not only those of secrets, so rows with unfinished
  // work are covered too.
  out.held_keys.insert(out.held_keys.end(), collected.pending.begin(), collected.pending.end());
  out.secret_marks = std::move(part.marks);
  out.secrets_complete = part.complete;
  // Moved out only if the caller asked for it; with a null pointer the absences are dropped and
  // the round is otherwise the same.
  if (absent != nullptr) *absent = std::move(part.absent);
  return out;
}

}  // namespace korvane::hosts

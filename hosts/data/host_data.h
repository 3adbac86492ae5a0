#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "hosts/data/host_index.h"
#include "hosts/database/owner.h"
#include "hosts/data/record_kind.h"
#include "hosts/model/records.h"
#include "hosts/secrets/secret_job.h"
#include "keychain/credential_store.h"

namespace korvane::hosts {

// The store operations, in the order of their notice codes.
enum class StoreOperation : std::uint8_t {
  new_host,
  save_host,
  delete_host,
  duplicate_host,
  host_order,
  new_group,
  save_group,
  add_bookmark,
  delete_bookmark,
  bookmark_order,
  new_forward,
  save_forward,
  delete_forward,
  new_credential,
  save_credential,
  delete_credential,
  group_expanded,
  all_groups_expanded,
  move_node,
  delete_group,
  recent,
  host_os,
  sidebar_tool,
  directory_follow,
  sync_browsing,
  history_file,
  legacy_server,
  new_snippet,
  save_snippet,
  delete_snippet,
  new_snippet_category,
  save_snippet_category,
  delete_snippet_category,
  move_snippet_node,
  new_ai_provider,
  save_ai_provider,
  delete_ai_provider,
  new_terminal_group,
  save_terminal_group,
  delete_terminal_group,
  new_saved_terminal,
  save_saved_terminal,
  delete_saved_terminal,
  move_terminal_node,
  saved_terminal_tabs,
  batch,
};
// The operation's name, which is also the last part of the key of its not-saved message.
std::string_view store_operation_name(StoreOperation op);

// A write that failed; the in-memory change stays.
struct NotSavedNotice {
  StoreOperation operation = StoreOperation::new_host;
  std::string error;
  bool operator==(const NotSavedNotice&) const = default;
};
// A kept key file could not be deleted.
struct KeyNotDeletedNotice {
  std::string error;
  bool operator==(const KeyNotDeletedNotice&) const = default;
};
// The endpoints of a forward changed (kind, host, listening side or destination).
struct ForwardEndpointsChanged {
  Id forward_id = 0;
  bool operator==(const ForwardEndpointsChanged&) const = default;
};
// A secret a sync round brought could not be kept on this computer.
struct SyncSecretNotSavedNotice {
  // Why: the store's or file system's own text, or one of two reasons the window words.
  enum class Reason : std::uint8_t { Failed, NoKeyFolder, KeychainUnavailable };
  std::string error;  // for Failed
  Reason reason = Reason::Failed;
  bool operator==(const SyncSecretNotSavedNotice&) const = default;
};
using DataEvent = std::variant<NotSavedNotice, KeyNotDeletedNotice, ForwardEndpointsChanged, SyncSecretNotSavedNotice>;

// The general notice that the hosts data changed.
struct ChangeNotice {
  bool operator==(const ChangeNotice&) const = default;
};

struct StoreBatch {
  bool has_transaction = false;
  std::vector<DataEvent> events;  // equal events kept once
};

struct BookmarkOrder {
  std::int64_t sort_order = 0;
  std::int64_t edited_ms = 0;
  bool operator==(const BookmarkOrder&) const = default;
};

struct NextIds {
  Id hosts = 1, groups = 1, forwards = 1, credentials = 1, snippets = 1, snippet_categories = 1, ai_providers = 1,
     terminal_groups = 1, saved_terminals = 1;
  bool operator==(const NextIds&) const = default;
};

// The in-memory hosts data. It owns the database connection, if the run has one; every
// store operation changes memory first and then writes through that connection.
struct HostData {
  DatabaseOwner db;
  std::optional<StoreBatch> batch;
  std::vector<Group> groups;
  // Whoever reorders this list, or changes a host's group or sort order in place, calls
  // host_index.forget() (appending and erasing need not).
  std::vector<Host> hosts;
  // Hosts of this run that are not saved (quick connect, links); their ids come from the
  // same counter as saved hosts, so the two lists never share an id.
  std::vector<Host> temporary_hosts;
  std::set<Id> link_hosts;         // temporary hosts brought in by a link
  std::set<Id> handed_over_hosts;  // connections handed over by a bastion host: shell only
  std::vector<Id> recent;          // at most 10, most recent first
  std::vector<Forward> forwards;
  std::vector<Credential> credentials;
  std::vector<SnippetCategory> snippet_categories;
  std::vector<Snippet> snippets;
  std::vector<AiProvider> ai_providers;
  std::vector<TerminalGroup> terminal_groups;
  std::vector<SavedTerminal> saved_terminals;
  std::vector<SavedTerminalTab> terminal_tabs;
  std::optional<std::vector<std::uint8_t>> sync_state;
  std::map<std::pair<Id, Side>, std::vector<std::string>> bookmarks;
  std::map<std::tuple<Id, Side, std::string>, BookmarkOrder> bookmark_orders;
  std::set<LegacyServer> legacy_servers;
  std::map<std::pair<std::string, std::string>, std::int64_t> secret_edits;
  // Sync secrets a round of this run found missing from the credential store, with the edit
  // stamp they had then. The next rounds need not look them up while the stamp is unchanged.
  // Kept in memory only, so each run looks at the credential store afresh once.
  std::map<std::pair<std::string, std::string>, std::uint64_t> secrets_absent;
  // The shared secret store; absent in tests that keep no secrets.
  std::shared_ptr<keychain::CredentialStore> secrets;
  // Secret writes and deletes the operations queued; the store runs them off the UI thread.
  std::vector<SecretJob> secret_jobs;
  std::set<PendingMark> pending;
  NextIds next;
  std::uint64_t change_counter = 0;
  std::vector<ChangeNotice> changes;
  std::vector<DataEvent> events;
  // While present, notices (not-saved, key-not-deleted) land here instead of in `events`,
  // so that a caller such as the companion can report them itself.
  std::optional<std::vector<DataEvent>> notice_collector;
  // The data folder's "keys" folder, where key files that the program keeps live.
  std::optional<std::filesystem::path> keys_folder;
  // The data folder's "terminal-output" folder, where saved terminals keep their output.
  std::optional<std::filesystem::path> terminal_output_folder;
  // Lookups in `hosts` that cost the same for any number of hosts; operations that
  // reorder hosts, move one to another group or renumber sort orders call `forget`.
  mutable HostIndex host_index;

  const Host* find_host(Id id) const;
  Host* find_host(Id id);
  const Credential* find_credential(Id id) const;
  // A saved host, else a temporary one.
  const Host* find_any_host(Id id) const;
  Host* find_any_host(Id id);
  bool is_temporary_host(Id id) const;
};

// The hosts data of a run without database.
HostData empty_hosts_data();

}  // namespace korvane::hosts

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <expected>

#include "hosts/data/host_data.h"
#include "hosts/model/endpoint.h"

namespace korvane::hosts {

// Appends the general change notice; every operation calls it once at its end.
void queue_change(HostData& data);
// Hands an event to the observers; while a batch is open it is also kept in the batch.
void finish_data_change(HostData& data, DataEvent event);

// Opens the store's batch (one transaction for many writes); false when one is open.
bool begin_store_transaction(HostData& data);
// Closes it, committing when it opened a transaction; a failed COMMIT is a `batch` notice.
void end_store_transaction(HostData& data);
// Closes it, rolling its transaction back: nothing of the batch reaches the database. The
// caller puts back what the batch changed in memory.
void abort_store_transaction(HostData& data);

// Hosts.
std::optional<Id> add_host(HostData& data, HostInput input);
bool save_host(HostData& data, Id id, HostInput input);
bool delete_host(HostData& data, Id id);
std::optional<Id> duplicate_host(HostData& data, Id id, std::string name);
void mark_host_connected(HostData& data, Id id);
void set_host_os(HostData& data, Id id, std::optional<OsKind> os);
void set_host_sidebar_tool(HostData& data, Id id, std::optional<std::string> tool);
void set_host_directory_follow(HostData& data, Id id, std::optional<bool> follow);
void set_host_sync_browsing(HostData& data, Id id, bool on);
void set_history_file(HostData& data, Id id, std::optional<std::string> path);

// Groups.
Id add_group(HostData& data, std::string name, std::optional<Id> parent);
bool rename_group(HostData& data, Id id, std::string name);
bool delete_group(HostData& data, Id id);
void set_group_expanded(HostData& data, Id id, bool expanded);
void set_all_groups_expanded(HostData& data, bool expanded);
// Writes the whole tree order the data holds (after a move in the hosts tree).
void write_host_tree(HostData& data);

// Credentials.
struct CredentialDraft {
  std::string name;
  std::string username;
  std::optional<std::string> key_path;
  CredentialKind kind = CredentialKind::Password;
  bool operator==(const CredentialDraft&) const = default;
};
enum class CredentialDraftError : std::uint8_t { MissingName, MissingKeyPath };
std::expected<CredentialDraft, CredentialDraftError> normalize_credential(CredentialDraft raw);
CredentialDraft credential_fields_of(const Credential& credential);
Id add_credential(HostData& data, CredentialDraft draft);
bool update_credential_record(HostData& data, Id id, CredentialDraft draft);
// Deletes a credential; its hosts switch to a password login, or none when `no_password`.
bool remove_credential(HostData& data, Id id, bool no_password);

// Forwards.
enum class ForwardDraftError : std::uint8_t { BindHost, BindPort, TargetHost, TargetPort };
std::expected<ForwardDraft, ForwardDraftError> validate_forward_draft(ForwardDraft draft);
std::optional<Id> add_forward(HostData& data, const ForwardDraft& draft);
bool update_forward(HostData& data, Id id, const ForwardDraft& draft);
bool delete_forward(HostData& data, Id id);

// Bookmarks.
bool add_bookmark(HostData& data, Id host_id, Side side, std::string path);
bool delete_bookmark(HostData& data, Id host_id, Side side, std::string_view path);
bool move_bookmark(HostData& data, Id host_id, Side side, std::string_view path, size_t target);

// Snippets.
Id add_snippet_category(HostData& data, std::string name, std::optional<Id> parent);
bool update_snippet_category(HostData& data, Id id, std::string name, std::optional<Id> parent);
bool delete_snippet_category(HostData& data, Id id);
struct SnippetDraft {
  std::optional<Id> category_id;
  SnippetScope scope = ScopeEveryHost{};
  std::string name;
  std::string command;
  bool run_on_click = false;
};
Snippet new_snippet_record(const SnippetDraft& draft, Id id);
Id add_snippet(HostData& data, const SnippetDraft& draft);
bool update_snippet(HostData& data, Id id, const SnippetDraft& draft);
bool delete_snippet(HostData& data, Id id);

// Assistant providers.
struct AiProviderDraft {
  std::string name;
  ProviderProtocol protocol = ProviderProtocol::Anthropic;
  std::string base_url;
  std::vector<std::string> models;
  std::optional<std::int64_t> context_window;
};
Id add_ai_provider(HostData& data, AiProviderDraft draft);
bool update_ai_provider(HostData& data, Id id, AiProviderDraft draft);
bool delete_ai_provider(HostData& data, Id id);

// Saved local terminals.
Id add_terminal_group(HostData& data, std::string name);
bool update_terminal_group(HostData& data, const TerminalGroup& group);
// The group's terminals go with it, each with its kept output.
bool delete_terminal_group(HostData& data, Id id);
Id add_saved_terminal(HostData& data, SavedTerminal terminal);
bool update_saved_terminal(HostData& data, const SavedTerminal& terminal);
// Removes the record with its kept output, so that what it showed does not outlive it.
bool delete_saved_terminal(HostData& data, Id id);
// With a name: the name, marked as the user's. Without: the label follows the title again
// under a generated name, the group's name (`base_name` at the top level) made unique among
// the other terminals of its group by " 2", " 3", …. False for an unknown id.
bool rename_saved_terminal(HostData& data, Id id, std::optional<std::string> name, std::string_view base_name);
// `base`, or `base` with " 2", " 3", … when another terminal of the group (other than `id`)
// has that name.
std::string unique_terminal_name(const HostData& data, Id id, std::optional<Id> group, const std::string& base);
void set_saved_terminal_title(HostData& data, Id id, std::string title);
void set_saved_terminal_directory(HostData& data, Id id, std::string directory);
void set_saved_terminal_tabs(HostData& data, std::vector<SavedTerminalTab> tabs);

// Servers allowed old algorithms outside a saved host.
void add_legacy_server(HostData& data, std::string address, std::uint16_t port);

// Sync bookkeeping.
// A local change of a secret: its edit stamp rises (at least by one), so the next round
// publishes it, and a received value still waiting for it is dropped.
void mark_sync_edit(HostData& data, const RecordKind& kind, const std::string& id);
std::expected<void, std::string> set_sync_state(HostData& data, std::vector<std::uint8_t> state);
void clear_sync_state(HostData& data);
void clear_pending_mark(HostData& data, const RecordKind& kind, const std::string& id);

}  // namespace korvane::hosts

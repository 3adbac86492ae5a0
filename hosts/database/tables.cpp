/*
 * Describes how each stored record maps to its SQL table, as constant lists that pair a column
 * name with a record member. Most columns bind and read a member directly; enumerations go through
 * a pair of code functions, and fields that span two columns or hold a list have bind and read
 * functions of their own. Each list is then joined with its table name and load order into the
 * table objects other code uses. Columns are read in list order into one record, and the forward
 * target depends on that order.
 */
#include "hosts/database/tables.h"

#include <nlohmann/json.hpp>

#include "hosts/database/writers.h"
#include "hosts/model/codes.h"

namespace korvane::hosts {
namespace {

// Key marks the columns that identify a row, and Kept those that an update leaves as they are.
constexpr ColumnRole kKey = ColumnRole::Key;
constexpr ColumnRole kKept = ColumnRole::Kept;

// A forward's target is stored as two columns and read back only when both hold a value;
// the host column comes first, so the port column settles the pair.
void bind_target_host(Statement& s, int index, const Forward& f) {
  // Both branches are spelled as an optional string so that the overload writing NULL for an empty
  // one is chosen. A forward without a target stores NULL in both columns.
  s.bind(index, f.target ? std::optional<std::string>(f.target->host) : std::nullopt);
}
DbResult<bool> read_target_host(const Statement& row, int col, Forward& f) {
  KORVANE_TRY(host, row.opt_text(col));
  // Port 0 is a placeholder until the port column is read. A NULL host leaves the record
  // untouched, so the record must arrive without a target.
  if (host) f.target = ForwardTarget{std::move(*host), 0};
  return true;
}
void bind_target_port(Statement& s, int index, const Forward& f) {
  // The port is widened to a 64-bit integer to match the optional integer overload of bind.
  s.bind(index, f.target ? std::optional<std::int64_t>(f.target->port) : std::nullopt);
}
// Completes or drops what the host column began. Host "db" with port 5432 gives that target; "db"
// with NULL drops the half-made target, and 5432 without a host leaves none.
DbResult<bool> read_target_port(const Statement& row, int col, Forward& f) {
  KORVANE_TRY(port, row.opt_port(col));
  if (port && f.target)
    f.target->port = *port;
  else
    f.target.reset();
  return true;
}

// A snippet's scope fills one of two columns, or neither for every host; a group wins
// over a host where a row holds both.
void bind_scope_group(Statement& s, int index, const Snippet& sn) {
  // get_if gives null when the scope holds another alternative, so at most one of the two scope
  // columns gets a value.
  const auto* g = std::get_if<ScopeGroup>(&sn.scope);
  s.bind(index, g ? std::optional<Id>(g->group_id) : std::nullopt);
}
DbResult<bool> read_scope_group(const Statement& row, int col, Snippet& sn) {
  KORVANE_TRY(group, row.opt_integer(col));
  // Overwrites whatever scope is there, while NULL leaves it as it was.
  if (group) sn.scope = ScopeGroup{*group};
  return true;
}
void bind_scope_host(Statement& s, int index, const Snippet& sn) {
  const auto* h = std::get_if<ScopeHost>(&sn.scope);
  s.bind(index, h ? std::optional<Id>(h->host_id) : std::nullopt);
}
DbResult<bool> read_scope_host(const Statement& row, int col, Snippet& sn) {
  KORVANE_TRY(host, row.opt_integer(col));
  // A row with group 4 and host 9 ends as group 4, because the host yields to a group already
  // read. With both NULL the record keeps the scope it started with.
  if (host && !std::holds_alternative<ScopeGroup>(sn.scope)) sn.scope = ScopeHost{*host};
  return true;
}

// A provider's models are stored as a JSON array text; a text that is not one skips the row.
void bind_models(Statement& s, int index, const AiProvider& p) {
  // The JSON text is a temporary that lives until the end of this statement, which is enough
  // because bind has SQLite copy it.
  s.bind(index, std::string_view(models_json(p.models)));
}
// Two kinds of bad data part ways here: NULL or a value that is not text is returned as an error,
// while text that is not an array of strings returns false.
DbResult<bool> read_models(const Statement& row, int col, AiProvider& p) {
  KORVANE_TRY(text, row.text(col));
  auto names = parse_model_names(text);
  if (!names) return false;
  p.models = std::move(*names);
  return true;
}

// Names must be spelled as in the table, since they go into the SQL as text. The sync_id is
// written on insert and then left alone by updates, so editing a group does not change it.
constexpr Column<Group> kGroupColumns[] = {
    column<&Group::id>("id", kKey),         column<&Group::name>("name"),
    column<&Group::parent_id>("parent_id"), column<&Group::sort_order>("sort_order"),
    column<&Group::expanded>("expanded"),   column<&Group::sync_id>("sync_id", kKept),
    column<&Group::edited_ms>("edited_ms"),
};

// In the order of the table's own columns; the update leaves the columns that have
// writers of their own.
constexpr Column<HostRow> kHostColumns[] = {
    column<&HostRow::id>("id", kKey),
    column<&HostRow::public_id>("public_id", kKept),
    column<&HostRow::group_id>("group_id"),
    column<&HostRow::sort_order>("sort_order"),
    column<&HostRow::name>("name"),
    column<&HostRow::address>("address"),
    column<&HostRow::port>("port"),
    column<&HostRow::auth>("auth"),
    column<&HostRow::username>("username"),
    column<&HostRow::credential_id>("credential_id"),
    column<&HostRow::route>("route"),
    column<&HostRow::proxy_kind>("proxy_kind"),
    column<&HostRow::proxy_host>("proxy_host"),
    column<&HostRow::proxy_port>("proxy_port"),
    column<&HostRow::proxy_username>("proxy_username"),
    column<&HostRow::notes>("notes"),
    column<&HostRow::os>("os", kKept),
    column<&HostRow::protocol>("protocol"),
    column<&HostRow::serial_baud>("serial_baud"),
    column<&HostRow::serial_data_bits>("serial_data_bits"),
    column<&HostRow::serial_parity>("serial_parity"),
    column<&HostRow::serial_stop_bits>("serial_stop_bits"),
    column<&HostRow::serial_flow>("serial_flow"),
    column<&HostRow::telnet_user_prompt>("telnet_user_prompt"),
    column<&HostRow::telnet_pass_prompt>("telnet_pass_prompt"),
    column<&HostRow::sidebar_tool>("sidebar_tool", kKept),
    column<&HostRow::edited_ms>("edited_ms"),
    column<&HostRow::directory_follow>("directory_follow", kKept),
    column<&HostRow::credential_username>("credential_username"),
    column<&HostRow::one_time_code>("one_time_code"),
    column<&HostRow::one_time_code_prompt>("one_time_code_prompt"),
    column<&HostRow::login_commands>("login_commands"),
    column<&HostRow::proxy_command>("proxy_command"),
    column<&HostRow::sync_browsing>("sync_browsing", kKept),
    column<&HostRow::legacy_algorithms>("legacy_algorithms"),
    column<&HostRow::backspace>("backspace"),
    column<&HostRow::shell_only>("shell_only"),
    column<&HostRow::line_delay_ms>("line_delay_ms"),
    column<&HostRow::character_delay_ms>("character_delay_ms"),
    column<&HostRow::history_file>("history_file"),
};

// The kind is stored through credential_kind_code and read through parse_credential_kind. The two
// must stay inverses, so a new kind has to be added to both.
constexpr Column<Credential> kCredentialColumns[] = {
    column<&Credential::id>("id", kKey),
    column<&Credential::keychain_id>("keychain_id", kKept),
    column<&Credential::name>("name"),
    coded_column<&Credential::kind, credential_kind_code, parse_credential_kind>("kind"),
    column<&Credential::username>("username"),
    column<&Credential::key_path>("key_path"),
    column<&Credential::sort_order>("sort_order"),
    column<&Credential::edited_ms>("edited_ms"),
};

// The target_host entry must stay ahead of target_port. Read the other way round, the port would
// find no target and be dropped, and the host would then leave a target with port 0.
constexpr Column<Forward> kForwardColumns[] = {
    column<&Forward::id>("id", kKey),
    column<&Forward::host_id>("host_id"),
    column<&Forward::name>("name"),
    coded_column<&Forward::kind, forward_kind_code, parse_forward_kind>("kind"),
    column<&Forward::bind_host>("bind_host"),
    column<&Forward::bind_port>("bind_port"),
    column_of<Forward>("target_host", bind_target_host, read_target_host),
    column_of<Forward>("target_port", bind_target_port, read_target_port),
    column<&Forward::auto_start>("auto_start"),
    column<&Forward::sort_order>("sort_order"),
    column<&Forward::sync_id>("sync_id", kKept),
    column<&Forward::edited_ms>("edited_ms"),
};

// A bookmark has no id of its own: host, side and path together identify it, so the same path may
// be kept once for each side of a host. Changing any of the three names another row instead of
// updating this one.
constexpr Column<Bookmark> kBookmarkColumns[] = {
    column<&Bookmark::host_id>("host_id", kKey), coded_column<&Bookmark::side, side_code, parse_side>("side", kKey),
    column<&Bookmark::path>("path", kKey),       column<&Bookmark::sort_order>("sort_order"),
    column<&Bookmark::edited_ms>("edited_ms"),
};

// The sync_id is Kept, so renaming, moving or reordering a category leaves it as inserted.
constexpr Column<SnippetCategory> kSnippetCategoryColumns[] = {
    column<&SnippetCategory::id>("id", kKey),
    column<&SnippetCategory::name>("name"),
    column<&SnippetCategory::sync_id>("sync_id", kKept),
    column<&SnippetCategory::edited_ms>("edited_ms"),
    column<&SnippetCategory::parent_id>("parent_id"),
    column<&SnippetCategory::sort_order>("sort_order"),
};

// The two scope columns may stand in either order: a group read second replaces the host, and a
// host read second yields to the group. The check in read_scope_host is what makes this hold for
// the order used here.
constexpr Column<Snippet> kSnippetColumns[] = {
    column<&Snippet::id>("id", kKey),
    column<&Snippet::category_id>("category_id"),
    column<&Snippet::name>("name"),
    column<&Snippet::command>("command"),
    column_of<Snippet>("scope_group_id", bind_scope_group, read_scope_group),
    column_of<Snippet>("scope_host_id", bind_scope_host, read_scope_host),
    column<&Snippet::run_on_click>("run_on_click"),
    column<&Snippet::sync_id>("sync_id", kKept),
    column<&Snippet::edited_ms>("edited_ms"),
    column<&Snippet::sort_order>("sort_order"),
};

// Only the models column can skip a row by its own reader; see read_models. The public_id is Kept,
// so it survives a change of name, address or protocol.
constexpr Column<AiProvider> kAiProviderColumns[] = {
    column<&AiProvider::id>("id", kKey),
    column<&AiProvider::public_id>("public_id", kKept),
    column<&AiProvider::name>("name"),
    coded_column<&AiProvider::protocol, provider_protocol_code, parse_provider_protocol>("protocol"),
    column<&AiProvider::base_url>("base_url"),
    column_of<AiProvider>("models", bind_models, read_models),
    column<&AiProvider::sort_order>("sort_order"),
    column<&AiProvider::edited_ms>("edited_ms"),
    column<&AiProvider::context_window>("context_window"),
};

// With no Kept column, an update writes everything here except the id, so the caller must pass a
// complete record, including the expanded state.
constexpr Column<TerminalGroup> kTerminalGroupColumns[] = {
    column<&TerminalGroup::id>("id", kKey),
    column<&TerminalGroup::name>("name"),
    column<&TerminalGroup::sort_order>("sort_order"),
    column<&TerminalGroup::expanded>("expanded"),
};

// No column is Kept, so an update also writes renamed, title and directory. A caller changing one
// of them must carry the others over from the current record.
constexpr Column<SavedTerminal> kSavedTerminalColumns[] = {
    column<&SavedTerminal::id>("id", kKey),
    column<&SavedTerminal::group_id>("group_id"),
    column<&SavedTerminal::name>("name"),
    column<&SavedTerminal::renamed>("renamed"),
    column<&SavedTerminal::title>("title"),
    column<&SavedTerminal::directory>("directory"),
    column<&SavedTerminal::sort_order>("sort_order"),
};

}  // namespace

// All or nothing: ["a","b"] gives two names and [] gives an empty list, which is a valid result,
// but ["a",1], {} and broken JSON give none.
std::optional<std::vector<std::string>> parse_model_names(std::string_view text) {
  // The last argument turns exceptions off, so malformed text yields a discarded value, which the
  // next line tests.
  auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded() || !json.is_array()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& item : json) {
    if (!item.is_string()) return std::nullopt;
    names.push_back(item.get<std::string>());
  }
  return names;
}

// constinit makes the compiler reject a table that would need building at run time, so other
// static initializers can use these tables whatever the order of initialization. The last text is
// the order in which rows load.
constinit const Table<Group> kGroupTable = table("groups", kGroupColumns, "id");
constinit const Table<HostRow> kHostTable = table("hosts", kHostColumns, "id");
// The id settles ties: two credentials that both have sort_order 3 load with the lower id first,
// so the order is the same on every load.
constinit const Table<Credential> kCredentialTable = table("credentials", kCredentialColumns, "sort_order, id");
// Sorted over all hosts together, so the forwards of one host are in order but not next to each
// other.
constinit const Table<Forward> kForwardTable = table("forwards", kForwardColumns, "sort_order, id");
// Adding a bookmark that is there already takes the new order and time.
constinit const Table<Bookmark> kBookmarkTable =
    table("bookmarks", kBookmarkColumns, "sort_order, host_id, side, path", true);
// Loads by id although the record has a sort_order; code that shows categories in the user's order
// has to sort them itself. The same goes for the other tables here that load by id and carry a
// sort_order.
constinit const Table<SnippetCategory> kSnippetCategoryTable =
    table("snippet_categories", kSnippetCategoryColumns, "id");
constinit const Table<Snippet> kSnippetTable = table("snippets", kSnippetColumns, "id");
// As with credentials, equal sort_order values fall back to the id.
constinit const Table<AiProvider> kAiProviderTable = table("ai_providers", kAiProviderColumns, "sort_order, id");
constinit const Table<TerminalGroup> kTerminalGroupTable = table("terminal_groups", kTerminalGroupColumns, "id");
constinit const Table<SavedTerminal> kSavedTerminalTable = table("saved_terminals", kSavedTerminalColumns, "id");

}  // namespace korvane::hosts

#pragma once

#include "hosts/database/columns.h"
#include "hosts/database/host_row.h"
#include "hosts/model/records.h"

namespace korvane::hosts {

// The tables of the records, column by column. Their inserts, updates and load statements
// all come from these lists, so a column is added to a record's rows in one line.
extern const Table<Group> kGroupTable;
extern const Table<HostRow> kHostTable;
extern const Table<Credential> kCredentialTable;
extern const Table<Forward> kForwardTable;
extern const Table<Bookmark> kBookmarkTable;
extern const Table<SnippetCategory> kSnippetCategoryTable;
extern const Table<Snippet> kSnippetTable;
extern const Table<AiProvider> kAiProviderTable;
extern const Table<TerminalGroup> kTerminalGroupTable;
extern const Table<SavedTerminal> kSavedTerminalTable;

// A JSON array of strings, with white space allowed around it; none otherwise.
std::optional<std::vector<std::string>> parse_model_names(std::string_view json);

}  // namespace korvane::hosts

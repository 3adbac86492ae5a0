#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/data/host_data.h"
#include "hosts/database/sqlite.h"

namespace korvane::hosts {

// Row decoders of the load statements. Each reads every column of the current row first;
// nothing (an empty optional) means the row carries a code this program does not know.
DbResult<Group> decode_group(const Statement& row);
// Fills `host`, a fresh record already in its list, so that no host is moved on the way.
DbResult<void> decode_host(const Statement& row, Host& host);
DbResult<std::optional<Bookmark>> decode_bookmark(const Statement& row);
DbResult<std::optional<Forward>> decode_forward(const Statement& row);
DbResult<std::optional<Credential>> decode_credential(const Statement& row);
DbResult<SnippetCategory> decode_snippet_category(const Statement& row);
DbResult<Snippet> decode_snippet(const Statement& row);
DbResult<TerminalGroup> decode_terminal_group(const Statement& row);
DbResult<SavedTerminal> decode_saved_terminal(const Statement& row);
DbResult<std::optional<AiProvider>> decode_ai_provider(const Statement& row);

// A JSON array of strings, with white space allowed around it; none otherwise.
std::optional<std::vector<std::string>> parse_model_names(std::string_view json);

}  // namespace korvane::hosts

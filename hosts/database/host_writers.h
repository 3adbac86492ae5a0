#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/database/db_error.h"
#include "hosts/model/records.h"

namespace korvane::hosts {

class Db;  // hosts/database/sqlite.h: the writers take it open

// Refuses addresses that are not a host name or an IP literal (SSH and telnet hosts,
// and proxies), and device names with control characters (serial hosts).
DbResult<void> check_host_addresses(const Host& host);

DbResult<void> insert_host_row(Db& db, const Host& host);
DbResult<void> update_host_row(Db& db, const Host& host);
DbResult<void> replace_host_jumps(Db& db, const Host& host);
DbResult<void> replace_login_rules(Db& db, const Host& host);
DbResult<void> write_tree_order(Db& db, const std::vector<Group>& groups, const std::vector<Host>& hosts);
DbResult<void> write_snippet_tree_order(Db& db, const std::vector<SnippetCategory>& categories,
                                        const std::vector<Snippet>& snippets);
DbResult<void> write_project_order(Db& db, const std::vector<TerminalGroup>& groups,
                                   const std::vector<SavedTerminal>& terminals);
DbResult<void> write_bookmark_order(Db& db, Id host_id, Side side, const std::vector<Bookmark>& bookmarks);
DbResult<void> delete_credential_rows(Db& db, Id credential_id, bool no_password, std::int64_t edited_ms);
DbResult<void> write_terminal_tabs(Db& db, const std::vector<SavedTerminalTab>& tabs);

}  // namespace korvane::hosts

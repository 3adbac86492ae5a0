#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/database/sqlite.h"

namespace korvane::hosts::testing {

// Creates a file in the shape that builds before the migrations wrote (version 13),
// with no rows.
void make_v13_file(const std::string& path);
// A file at `version` (13 to 35): the version-13 file brought forward by the steps.
void make_file_at(const std::string& path, std::int64_t version);

// Opens a file for a fixture to write into, foreign keys on, no migration.
Db open_raw(const std::string& path);
void exec_or_fail(Db& db, const std::string& sql);
std::int64_t user_version(Db& db);
std::int64_t query_int(Db& db, const std::string& sql);
std::vector<std::string> query_texts(Db& db, const std::string& sql);

// A description of a file's schema: for every table and index its columns with types,
// NOT NULL, defaults and keys, its foreign keys, indexes, STRICT and WITHOUT ROWID
// flags and the multiset of CHECK expressions. Two files describe equal exactly when
// their schemas hold the same rules.
std::string describe_schema(Db& db);

}  // namespace korvane::hosts::testing

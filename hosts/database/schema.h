#pragma once

#include <string>

namespace korvane::hosts {

inline constexpr long long kSchemaVersion = 35;
inline constexpr long long kOldestMigratableVersion = 13;

// Every CREATE statement of the current schema, in creation order.
const std::string& schema_sql();

// How the hosts table looks in the three shapes that a migration creates it in.
enum class HostsShape { V16, V26, Final };
// The CREATE TABLE statement of `hosts` for a shape.
std::string hosts_table_sql(HostsShape shape);
// The definition of one hosts column ("name TYPE constraints") as the current schema has it.
std::string hosts_column_sql(const std::string& name);
// The two indexes of `hosts`.
const std::string& hosts_indexes_sql();

}  // namespace korvane::hosts

namespace korvane::hosts {
// One CREATE statement of the current schema (table or index of that name), with its ";".
std::string schema_statement(const std::string& name);
}  // namespace korvane::hosts

#pragma once

// The owner of an open database connection, for those that hold one without using it:
// the connection's type stays declared only, so that its SQLite header reaches none of
// their includers.

#include <memory>

namespace korvane::hosts {

class Db;
// The one connection of the process to the hosts database.
using HostsDatabase = Db;

struct CloseDatabase {
  void operator()(Db* db) const;
};
// Empty, or one connection; closing it closes the connection.
using DatabaseOwner = std::unique_ptr<Db, CloseDatabase>;

DatabaseOwner own_database(Db db);

}  // namespace korvane::hosts

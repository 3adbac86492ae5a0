/*
 * Moves an open connection to the heap and deletes it here, where `Db` is complete.
 */
#include "hosts/database/owner.h"

#include <utility>

#include "hosts/database/sqlite.h"

namespace korvane::hosts {

void CloseDatabase::operator()(Db* db) const {
  delete db;
}

DatabaseOwner own_database(Db db) {
  return DatabaseOwner(new Db(std::move(db)));
}

}  // namespace korvane::hosts

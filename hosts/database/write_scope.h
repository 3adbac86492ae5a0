#pragma once

#include <type_traits>

#include "hosts/database/sqlite.h"

namespace korvane::hosts {

// Runs `step(db)` as one unit: its own deferred transaction when none is open, else the
// savepoint "write" inside the open one. Gives the step's value or the first error.
template <class F>
auto run_write(Db& db, F&& step) -> std::invoke_result_t<F, Db&> {
  using R = std::invoke_result_t<F, Db&>;
  if (db.autocommit()) {
    if (auto r = db.exec("BEGIN DEFERRED"); !r) return R(std::unexpected(r.error()));
    R result = step(db);
    if (!result) {
      (void)db.exec("ROLLBACK");
      return result;
    }
    if (auto c = db.exec("COMMIT"); !c) {
      (void)db.exec("ROLLBACK");
      return R(std::unexpected(c.error()));
    }
    return result;
  }
  if (auto r = db.exec("SAVEPOINT write"); !r) return R(std::unexpected(r.error()));
  R result = step(db);
  if (!result) {
    (void)db.exec("ROLLBACK TO write; RELEASE write");
    return result;
  }
  if (auto r = db.exec("RELEASE write"); !r) return R(std::unexpected(r.error()));
  return result;
}

}  // namespace korvane::hosts

#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "hosts/database/db_error.h"

namespace korvane::hosts {

// Why the hosts database file cannot be used.
struct DatabaseNewer {
  std::int64_t version = 0;
  std::int64_t supported = 35;
};
struct DatabaseTooOld {
  std::int64_t version = 0;
};
struct HostsDatabaseError {
  std::variant<DbError, DatabaseNewer, DatabaseTooOld> value;
  std::string display_text() const;
};

}  // namespace korvane::hosts

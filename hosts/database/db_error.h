#pragma once

#include <expected>
#include <string>

namespace korvane::hosts {

// SQLite's generic failure, SQLITE_ERROR, for those who name it without SQLite's header.
inline constexpr int kDbGenericError = 1;

// An error of the SQLite layer: SQLite's result code and its text. Kept apart from the
// connection so that those who only pass errors on need no SQLite header.
struct DbError {
  int code = kDbGenericError;
  std::string message;
  const std::string& text() const { return message; }
};

template <class T>
using DbResult = std::expected<T, DbError>;

}  // namespace korvane::hosts

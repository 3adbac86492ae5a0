#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hosts/database/db_error.h"

namespace korvane::hosts {

static_assert(kDbGenericError == SQLITE_ERROR);

class Statement;

// A statement the connection keeps prepared, lent to one caller at a time.
struct CachedStatement {
  sqlite3_stmt* stmt = nullptr;
  bool in_use = false;
  bool closed = false;  // the connection closed first, so the last holder finalizes it
};

// One SQLite connection. It belongs to the thread that opened it; debug builds assert
// that every use happens there.
class Db {
 public:
  static DbResult<Db> open(const std::string& path, int flags);
  Db(Db&& other) noexcept;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  // Runs a batch of statements without parameters.
  DbResult<void> exec(const std::string& sql);
  DbResult<Statement> prepare(std::string_view sql);
  // As `prepare`, for a statement run row by row in bulk: the connection keeps it
  // prepared for the next caller of the same text. While one caller holds it, another
  // gets a fresh one.
  DbResult<Statement> prepare_cached(std::string_view sql);
  bool autocommit() const;
  // The file name of the "main" database, empty for a temporary or in-memory one.
  std::string main_file_name() const;
  DbError last_error() const;
  sqlite3* raw() const;
  void assert_owner() const;
  // For a connection that its caller guards with a lock: makes the thread that holds the
  // lock its owner.
  void take_ownership() { owner_ = std::this_thread::get_id(); }

 private:
  explicit Db(sqlite3* db);
  void close();
  sqlite3* db_ = nullptr;
  std::thread::id owner_;
  std::map<std::string, std::shared_ptr<CachedStatement>, std::less<>> cached_;
};

// A prepared statement with positional parameters (1-based) and typed column reads
// that refuse values of another storage class or range.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::optional<std::int64_t>& value);
  Statement& bind(int index, const std::optional<std::string>& text);
  Statement& bind_blob(int index, const std::vector<std::uint8_t>& bytes);
  Statement& bind_null(int index);
  // Binding errors are kept and reported by the next step.

  // Steps once: true when a row is there, false when done.
  DbResult<bool> step();
  // Steps to the end, expecting no rows; then resets for the next execution.
  DbResult<void> run();
  void reset();

  DbResult<std::int64_t> integer(int col) const;
  DbResult<std::optional<std::int64_t>> opt_integer(int col) const;
  DbResult<std::uint16_t> port(int col) const;
  DbResult<std::optional<std::uint16_t>> opt_port(int col) const;
  DbResult<std::uint32_t> count(int col) const;
  DbResult<std::optional<std::uint32_t>> opt_count(int col) const;
  DbResult<bool> flag(int col) const;
  DbResult<std::string> text(int col) const;
  DbResult<std::optional<std::string>> opt_text(int col) const;
  DbResult<std::vector<std::uint8_t>> bytes(int col) const;

 private:
  friend class Db;
  Statement(const Db* db, sqlite3_stmt* stmt, std::shared_ptr<CachedStatement> lent = nullptr)
      : db_(db), stmt_(stmt), lent_(std::move(lent)) {}
  void release();
  DbError column_error(int col, std::string_view what) const;
  sqlite3_value* value(int col) const;
  DbResult<std::int64_t> integer_of(int col, sqlite3_value* value) const;
  DbResult<std::string> text_of(int col, sqlite3_value* value) const;
  void note_bind(int rc);
  const Db* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::shared_ptr<CachedStatement> lent_;  // a statement the connection keeps: reset, not finalized
  int bind_rc_ = SQLITE_OK;
};

// "PRAGMA " + name + "=" + value, as one batch.
DbResult<void> set_pragma(Db& db, std::string_view name, std::int64_t value);

// Runs "COMMIT"; when the connection is still inside a transaction afterwards, rolls
// back (dropping that error) and returns the COMMIT's error.
DbResult<void> finish_write_transaction(Db& db);

}  // namespace korvane::hosts

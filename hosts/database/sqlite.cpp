/*
 * Wraps one SQLite connection and its prepared statements so that every failure comes back as a
 * DbResult value. Db opens the file and makes statements; a Statement takes its parameters, is
 * stepped, and hands out columns after checking their storage class and range. Cached statements
 * are shared between the connection and their current holder through an entry whose two flags
 * settle who finalizes them. A Statement keeps a pointer to its Db for the thread check and error
 * texts, so the Db must stay in place while statements are stepped.
 */
#include "hosts/database/sqlite.h"

#include <cassert>
#include <cstring>
#include <utility>

#include "base/try.h"

namespace korvane::hosts {
namespace {

// Decodes each sequence to its code point, since well-formed bits alone are not enough. C3 A9
// gives 3, then (3 << 6) | 0x29 = 0xE9, and passes; C0 80 decodes to 0, which needs no second
// byte, and is refused.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    // Runs of ASCII, the usual text, eight bytes at a time.
    std::uint64_t eight = 0;
    // The mask tests the top bit of all eight bytes at once. A block with one non-ASCII byte falls
    // through to the byte-wise path, as do the last seven bytes or fewer.
    if (i + 8 <= s.size() && (std::memcpy(&eight, s.data() + i, 8), (eight & 0x8080808080808080ull) == 0)) {
      i += 8;
      continue;
    }
    auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses a code point written in more bytes than it needs, one past the Unicode range, and
    // the surrogate halves, which UTF-8 may not carry.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

}  // namespace

Db::Db(sqlite3* db) : db_(db), owner_(std::this_thread::get_id()) {}

// The source must end up with no handle and an empty cache, or its destructor would finalize and
// close what now belongs to this object.
Db::Db(Db&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), owner_(other.owner_), cached_(std::exchange(other.cached_, {})) {}

Db::~Db() {
  close();
}

// Idle cached statements are finalized here. One still lent out is only marked, and its holder
// finalizes it on release; the holder's shared pointer keeps the entry alive after the map is
// cleared.
void Db::close() {
  for (auto& [sql, entry] : cached_) {
    if (entry->in_use)
      entry->closed = true;
    else
      sqlite3_finalize(entry->stmt);
  }
  cached_.clear();
  // A statement still held keeps the connection open until it is finalized.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

DbResult<Db> Db::open(const std::string& path, int flags) {
  // SQLite takes the path as a C string, so an embedded NUL would silently open a file with a
  // shorter name.
  if (path.find('\0') != std::string::npos || !valid_utf8(path))
    return std::unexpected(DbError{SQLITE_MISUSE, "the database path is not valid text"});
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed; the
    // message is therefore taken first. With no handle at all, the text comes from the code alone.
    DbError err{rc, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)};
    sqlite3_close_v2(raw);
    return std::unexpected(err);
  }
  // From here on result codes carry their detail, such as 2067 for a unique constraint instead of
  // the plain 19. Comparisons with a primary code must mask the low byte.
  sqlite3_extended_result_codes(raw, 1);
  return Db(raw);
}

void Db::assert_owner() const {
  assert(owner_ == std::this_thread::get_id() && "the hosts database is used off its thread");
}

sqlite3* Db::raw() const {
  assert_owner();
  return db_;
}

// Describes the latest call on the connection, so it must be read before another call replaces
// that state.
DbError Db::last_error() const {
  return DbError{sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)};
}

// Stops at the first statement that fails; those before it keep their effect unless the caller
// wrapped the batch in a transaction. Rows are discarded.
DbResult<void> Db::exec(const std::string& sql) {
  char* msg = nullptr;
  int rc = sqlite3_exec(raw(), sql.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    DbError err{rc, msg ? msg : sqlite3_errstr(rc)};
    sqlite3_free(msg);
    return std::unexpected(err);
  }
  return {};
}

// Compiles only the first statement in the text and ignores what follows it.
DbResult<Statement> Db::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(raw(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(last_error());
  return Statement(this, stmt);
}

// Entries stay until the connection closes, so this suits a fixed set of texts; values belong in
// parameters, or each new value would add an entry.
DbResult<Statement> Db::prepare_cached(std::string_view sql) {
  auto it = cached_.find(sql);
  // Two holders of one statement would reset each other's rows and bindings. The extra one has no
  // cache entry and is finalized on release.
  if (it != cached_.end() && it->second->in_use) return prepare(sql);
  if (it == cached_.end()) {
    sqlite3_stmt* stmt = nullptr;
    int rc =
        sqlite3_prepare_v3(raw(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    // A text that fails to compile returns before the entry is made, so the cache holds only
    // usable statements.
    if (rc != SQLITE_OK) return std::unexpected(last_error());
    auto entry = std::make_shared<CachedStatement>();
    entry->stmt = stmt;
    it = cached_.emplace(std::string(sql), std::move(entry)).first;
  }
  it->second->in_use = true;
  return Statement(this, it->second->stmt, it->second);
}

bool Db::autocommit() const {
  return sqlite3_get_autocommit(raw()) != 0;
}

std::string Db::main_file_name() const {
  const char* name = sqlite3_db_filename(raw(), "main");
  return name ? std::string(name) : std::string();
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      lent_(std::move(other.lent_)),
      bind_rc_(other.bind_rc_) {}

Statement::~Statement() {
  release();
}

// Returns a lent statement to the cache or finalizes it. It is finalized when it was never cached
// or when the connection has closed since; in that second case this also lets SQLite free the
// connection. A moved-from statement has no handle and is left alone.
void Statement::release() {
  if (!stmt_) return;
  if (lent_ && !lent_->closed) {
    // Back to the connection, with no step under way and no value left bound.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    lent_->in_use = false;
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  lent_.reset();
}

// Keeps the first failure, as later ones may only follow from it.
void Statement::note_bind(int rc) {
  if (rc != SQLITE_OK && bind_rc_ == SQLITE_OK) bind_rc_ = rc;
}

Statement& Statement::bind(int index, std::int64_t value) {
  note_bind(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  // A null pointer would bind NULL; an empty text must stay an empty text.
  const char* data = text.data() ? text.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before the
  // step.
  note_bind(sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind_null(index);
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

Statement& Statement::bind_blob(int index, const std::vector<std::uint8_t>& bytes) {
  // As with texts: a null pointer would bind NULL; an empty blob must stay an empty blob.
  static const std::uint8_t kNone = 0;
  const std::uint8_t* data = bytes.empty() ? &kNone : bytes.data();
  note_bind(sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind_null(int index) {
  note_bind(sqlite3_bind_null(stmt_, index));
  return *this;
}

DbResult<bool> Statement::step() {
  db_->assert_owner();
  // Stepping with a parameter that failed to bind would run the statement with NULL in its place.
  // The error stays until reset.
  if (bind_rc_ != SQLITE_OK) {
    DbError err{bind_rc_, sqlite3_errstr(bind_rc_)};
    return std::unexpected(err);
  }
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(db_->last_error());
}

// Resets on failure too, so one statement can be bound again for the next row whatever became of
// this one.
DbResult<void> Statement::run() {
  for (;;) {
    auto r = step();
    if (!r) {
      reset();
      return std::unexpected(r.error());
    }
    if (!*r) break;
  }
  reset();
  return {};
}

// Clearing the bindings matters when rows are written in a loop: a parameter left out next time
// becomes NULL instead of repeating the previous row's value. The code from sqlite3_reset only
// repeats the last step's error, which step has already returned.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  bind_rc_ = SQLITE_OK;
}

DbError Statement::column_error(int col, std::string_view what) const {
  const char* name = sqlite3_column_name(stmt_, col);
  return DbError{SQLITE_MISMATCH, std::string("column ") + (name ? name : "?") + ": " + std::string(what)};
}

// A column is read with one call into SQLite for its value, then its type and content
// come from that value: each call into SQLite costs, and the load reads millions. (An
// unprotected value may be read like this on the one thread that uses the connection.)
sqlite3_value* Statement::value(int col) const {
  return sqlite3_column_value(stmt_, col);
}

DbResult<std::int64_t> Statement::integer(int col) const {
  return integer_of(col, value(col));
}

// The type is checked first because SQLite would convert instead of failing: NULL would read as 0
// and the text "12abc" as 12.
DbResult<std::int64_t> Statement::integer_of(int col, sqlite3_value* value) const {
  const int type = sqlite3_value_type(value);
  if (type == SQLITE_NULL) return std::unexpected(column_error(col, "unexpected NULL"));
  if (type != SQLITE_INTEGER) return std::unexpected(column_error(col, "not an integer"));
  return sqlite3_value_int64(value);
}

DbResult<std::optional<std::int64_t>> Statement::opt_integer(int col) const {
  sqlite3_value* cell = value(col);
  if (sqlite3_value_type(cell) == SQLITE_NULL) return std::optional<std::int64_t>{};
  KORVANE_TRY(v, integer_of(col, cell));
  return std::optional<std::int64_t>(v);
}

DbResult<std::uint16_t> Statement::port(int col) const {
  KORVANE_TRY(v, integer(col));
  // Without the check the cast would wrap, turning 70000 into 4464. Zero is accepted.
  if (v < 0 || v > 65535) return std::unexpected(column_error(col, "out of range for a port"));
  return static_cast<std::uint16_t>(v);
}

DbResult<std::optional<std::uint16_t>> Statement::opt_port(int col) const {
  // NULL has to be caught here, since port reports it as an error.
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::optional<std::uint16_t>{};
  KORVANE_TRY(v, port(col));
  return std::optional<std::uint16_t>(v);
}

DbResult<std::uint32_t> Statement::count(int col) const {
  KORVANE_TRY(v, integer(col));
  if (v < 0 || v > 4294967295LL) return std::unexpected(column_error(col, "out of range for a count"));
  return static_cast<std::uint32_t>(v);
}

DbResult<std::optional<std::uint32_t>> Statement::opt_count(int col) const {
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::optional<std::uint32_t>{};
  KORVANE_TRY(v, count(col));
  return std::optional<std::uint32_t>(v);
}

DbResult<bool> Statement::flag(int col) const {
  KORVANE_TRY(v, integer(col));
  // Any non-zero integer counts as true; NULL or another type is an error, not false.
  return v != 0;
}

DbResult<std::string> Statement::text(int col) const {
  return text_of(col, value(col));
}

DbResult<std::string> Statement::text_of(int col, sqlite3_value* value) const {
  const int type = sqlite3_value_type(value);
  if (type == SQLITE_NULL) return std::unexpected(column_error(col, "unexpected NULL"));
  if (type != SQLITE_TEXT) return std::unexpected(column_error(col, "not a text"));
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
  // The length is asked for after the text, because fetching the text may convert the value. Using
  // it keeps embedded NULs.
  std::string s(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(value)));
  // SQLite stores text without checking its encoding, so bad bytes can be in the file.
  if (!valid_utf8(s)) return std::unexpected(column_error(col, "not valid UTF-8"));
  return s;
}

DbResult<std::optional<std::string>> Statement::opt_text(int col) const {
  sqlite3_value* cell = value(col);
  if (sqlite3_value_type(cell) == SQLITE_NULL) return std::optional<std::string>{};
  KORVANE_TRY(v, text_of(col, cell));
  return std::optional<std::string>(std::move(v));
}

DbResult<std::vector<std::uint8_t>> Statement::bytes(int col) const {
  int type = sqlite3_column_type(stmt_, col);
  if (type != SQLITE_BLOB) return std::unexpected(column_error(col, "not a blob"));
  // For an empty blob SQLite gives a null pointer and length 0, which makes an empty vector.
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
  int n = sqlite3_column_bytes(stmt_, col);
  return std::vector<std::uint8_t>(p, p + n);
}

DbResult<void> set_pragma(Db& db, std::string_view name, std::int64_t value) {
  return db.exec("PRAGMA " + std::string(name) + "=" + std::to_string(value));
}

DbResult<void> finish_write_transaction(Db& db) {
  auto r = db.exec("COMMIT");
  // A COMMIT that fails, for instance because the database is busy, can leave the transaction
  // open, and the next BEGIN would then fail. Autocommit is tested because ROLLBACK outside a
  // transaction is itself an error.
  if (!db.autocommit()) (void)db.exec("ROLLBACK");
  return r;
}

}  // namespace korvane::hosts

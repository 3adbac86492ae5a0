/*
 * Keeps conversations and their messages in an SQLite database, turning rows into records and
 * back. Opening the store settles the schema version before any query can run; after that each
 * public operation takes the mutex, reaches the connection through db() and turns database errors
 * into StoreError. Columns are read by position, so the SQL texts and the row readers must change
 * together. Callers name a conversation by its public id, while messages hang on the internal row
 * id. A turn is saved as one transaction, which needs the conversation's row to be there already.
 */
#include "assistant/store.h"

#include <system_error>
#include <utility>

#include "assistant/json_depth.h"
#include "base/atomic_file.h"
#include "base/try.h"
#include "hosts/database/sqlite.h"

namespace korvane::assistant {
namespace {

using hosts::Db;
using hosts::DbError;
using hosts::DbResult;
using hosts::Statement;

// Messages refer to the internal id and go with their conversation by the cascade, which SQLite
// performs only while foreign_keys is on for the connection. The key (conversation_id, seq) is
// what lets kInsertMessage replace a message that is saved twice. The index covers listing one
// host's conversations by updated_ms.
constexpr const char* kSchema = R"(
CREATE TABLE conversations (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  host_public_id TEXT,
  host_label TEXT NOT NULL,
  title TEXT NOT NULL,
  title_by_user INTEGER NOT NULL,
  provider_public_id TEXT,
  model TEXT NOT NULL,
  approval TEXT,
  run_in TEXT,
  created_ms INTEGER NOT NULL,
  updated_ms INTEGER NOT NULL,
  elided_before_seq INTEGER
) STRICT;
CREATE INDEX conversations_by_host ON conversations (host_public_id, updated_ms);
CREATE TABLE messages (
  conversation_id INTEGER NOT NULL REFERENCES conversations (id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  role TEXT NOT NULL,
  parts TEXT NOT NULL,
  raw TEXT,
  raw_source TEXT,
  stop TEXT,
  input_tokens INTEGER,
  output_tokens INTEGER,
  cache_read_tokens INTEGER,
  cache_write_tokens INTEGER,
  created_ms INTEGER NOT NULL,
  PRIMARY KEY (conversation_id, seq)
) STRICT;
)";

// The order is a contract with read_conversation_row, which reads by index from 0: public_id is 0,
// title_by_user 4, elided_before_seq 11. A column put in the middle shifts every index after it.
constexpr const char* kColumns =
    "public_id, host_public_id, host_label, title, title_by_user, provider_public_id, model, approval, run_in, "
    "created_ms, updated_ms, elided_before_seq";

constexpr const char* kMessagesQuery =
    "SELECT m.seq, m.role, m.parts, m.raw, m.raw_source, m.stop, m.input_tokens, m.output_tokens, "
    "m.cache_read_tokens, m.cache_write_tokens, m.created_ms\n"
    "  FROM messages m JOIN conversations c ON c.id = m.conversation_id\n"
    "  WHERE c.public_id = ?1 ORDER BY m.seq";

constexpr const char* kInsertConversation =
    "INSERT INTO conversations (public_id, host_public_id, host_label, title, title_by_user, provider_public_id, "
    "model, approval, run_in, created_ms, updated_ms, elided_before_seq)\n"
    "  VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

// OR REPLACE makes a repeated save harmless: a message with the same conversation and seq takes
// the old row's place instead of failing on the primary key.
constexpr const char* kInsertMessage =
    "INSERT OR REPLACE INTO messages (conversation_id, seq, role, parts, raw, raw_source, stop, input_tokens, "
    "output_tokens, cache_read_tokens, cache_write_tokens, created_ms)\n"
    "  VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

// The title changes only when title_by_user is 0 and a new title is given; with title_by_user 1,
// or ?6 NULL, the stored one stays. The other columns are overwritten every time, so an unset
// provider or elided_before_seq clears what was stored.
constexpr const char* kUpdateConversation =
    "UPDATE conversations SET updated_ms = ?2, provider_public_id = ?3, model = ?4, elided_before_seq = ?5,\n"
    "  title = CASE WHEN title_by_user = 0 AND ?6 IS NOT NULL THEN ?6 ELSE title END\n"
    "  WHERE id = ?1";

std::unexpected<StoreError> failed(DbError error) {
  return std::unexpected(StoreError(std::move(error)));
}

// Carries a database result over to the store's error type. The void case is split off because
// there is no value to move out of it.
template <class T>
StoreResult<T> lift(DbResult<T> r) {
  if (!r) return failed(std::move(r.error()));
  if constexpr (std::is_void_v<T>)
    return {};
  else
    return std::move(*r);
}

// An unset value stays unset and so is stored as NULL, apart from every real name; the row readers
// turn NULL back into an unset field.
template <class E>
std::optional<std::string> opt_name(const std::optional<E>& value) {
  if (!value) return std::nullopt;
  return std::string(name_of(*value));
}

DbResult<Conversation> read_conversation_row(const Statement& s) {
  Conversation c;
  KORVANE_TRY(public_id, s.text(0));
  KORVANE_TRY(host, s.opt_text(1));
  KORVANE_TRY(label, s.text(2));
  KORVANE_TRY(title, s.text(3));
  KORVANE_TRY(by_user, s.flag(4));
  KORVANE_TRY(provider, s.opt_text(5));
  KORVANE_TRY(model, s.text(6));
  KORVANE_TRY(approval, s.opt_text(7));
  KORVANE_TRY(run_in, s.opt_text(8));
  KORVANE_TRY(created, s.integer(9));
  KORVANE_TRY(updated, s.integer(10));
  KORVANE_TRY(elided, s.opt_integer(11));
  c.public_id = std::move(public_id);
  c.host_public_id = std::move(host);
  c.host_label = std::move(label);
  c.title = std::move(title);
  c.title_by_user = by_user;
  c.provider_public_id = std::move(provider);
  c.model = std::move(model);
  if (approval) c.approval = parse_approval_mode(*approval);
  if (run_in) c.run_in = parse_run_in(*run_in);
  c.created_ms = created;
  c.updated_ms = updated;
  c.elided_before_seq = elided;
  return c;
}

// Rebuilds a message from the columns of kMessagesQuery, in that order. A column that cannot be
// read fails the whole row, but raw JSON that does not parse costs only the raw answer.
DbResult<ConversationMessage> read_message_row(const Statement& s) {
  ConversationMessage m;
  KORVANE_TRY(seq, s.integer(0));
  KORVANE_TRY(role, s.text(1));
  KORVANE_TRY(parts, s.text(2));
  KORVANE_TRY(raw, s.opt_text(3));
  KORVANE_TRY(source, s.opt_text(4));
  KORVANE_TRY(stop, s.opt_text(5));
  KORVANE_TRY(input, s.opt_integer(6));
  KORVANE_TRY(output, s.opt_integer(7));
  KORVANE_TRY(cache_read, s.opt_integer(8));
  KORVANE_TRY(cache_write, s.opt_integer(9));
  KORVANE_TRY(created, s.integer(10));
  m.seq = seq;
  m.role = parse_message_role(role);
  m.parts = parts_from_json_text(parts);
  // The raw answer is of use only with its source, so both columns must be set. Text that is
  // malformed or nested past kMaxStoredJsonDepth comes back discarded, and the message is then
  // returned without it.
  if (raw && source) {
    Json value = parse_json_within(*raw, kMaxStoredJsonDepth);
    if (!value.is_discarded()) m.raw = RawAnswer{std::move(value), std::move(*source)};
  }
  if (stop) m.stop = parse_stop_reason(*stop);
  // The input count decides whether there is usage at all: input 120 with the rest NULL gives 120,
  // 0, 0, 0, while a NULL input gives none. bind_message writes all four counts or none.
  if (input) m.usage = TokenUsage{*input, output.value_or(0), cache_read.value_or(0), cache_write.value_or(0)};
  m.created_ms = created;
  return m;
}

// Steps until the statement reports no further row. An error at any row gives up the rows already
// gathered, so a caller never gets a partial list.
template <class T, class Read>
DbResult<std::vector<T>> read_rows(Statement& s, Read read) {
  std::vector<T> out;
  for (;;) {
    auto row = s.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return out;
    auto value = read(s);
    if (!value) return std::unexpected(value.error());
    out.push_back(std::move(*value));
  }
}

// Takes no lock itself: the caller must hold it for as long as this runs. An unknown id matches no
// row and gives an empty list, not an error.
DbResult<std::vector<ConversationMessage>> messages_of(Db& db, const std::string& public_id) {
  auto s = db.prepare(kMessagesQuery);
  if (!s) return std::unexpected(s.error());
  s->bind(1, std::string_view(public_id));
  return read_rows<ConversationMessage>(*s, read_message_row);
}

// A copy kept beside the file before its schema changes; failing to make one stops nothing.
void back_up(Db& db, const std::filesystem::path& path, std::int64_t version) {
  std::filesystem::path backup = path;
  // Appends to the file name itself, so "assistant.db" at version 2 gives "assistant.db.v2.bak" in
  // the same directory.
  backup += ".v" + std::to_string(version) + ".bak";
  std::error_code ignored;
  // VACUUM INTO refuses a target that already has content, so an earlier backup of the same
  // version has to go first.
  std::filesystem::remove(backup, ignored);
  auto s = db.prepare("VACUUM INTO ?1");
  if (s) (void)s->bind(1, std::string_view(backup.string())).run();
}

// SQLite reports 0 for a database whose version was never set, which is how open() recognises a
// new file.
DbResult<std::int64_t> user_version(Db& db) {
  KORVANE_TRY(query, db.prepare("PRAGMA user_version"));
  KORVANE_TRY(row, query.step());
  if (!row) return 0;
  return query.integer(0);
}

// `row` is the conversation's internal id, not its public one. The statement is reused from
// message to message and SQLite keeps bindings between runs, so all twelve parameters are set on
// every call.
DbResult<void> bind_message(Statement& s, std::int64_t row, const ConversationMessage& m) {
  s.bind(1, row).bind(2, m.seq).bind(3, name_of(m.role)).bind(4, std::string_view(parts_to_json_text(m.parts)));
  if (m.raw) {
    s.bind(5, std::string_view(compact_json(m.raw->raw))).bind(6, std::string_view(m.raw->source));
  } else {
    // Without these explicit NULLs a message with no raw answer would be stored with that of the
    // message before it.
    s.bind_null(5).bind_null(6);
  }
  s.bind(7, opt_name(m.stop));
  const auto count = [&](std::int64_t TokenUsage::*field) {
    return m.usage ? std::optional<std::int64_t>((*m.usage).*field) : std::nullopt;
  };
  s.bind(8, count(&TokenUsage::input))
      .bind(9, count(&TokenUsage::output))
      .bind(10, count(&TokenUsage::cache_read))
      .bind(11, count(&TokenUsage::cache_write))
      .bind(12, m.created_ms);
  return s.run();
}

}  // namespace

StoreError StoreError::newer(std::int64_t version) {
  StoreError e;
  e.newer_version = version;
  return e;
}

std::string StoreError::text() const {
  if (newer_version)
    return "the conversations were saved by a newer Korvane (version " + std::to_string(*newer_version) + ")";
  return "the conversations' database failed: " + database.text();
}

StoreResult<std::shared_ptr<ConversationStore>> ConversationStore::open(const std::filesystem::path& path) {
  // The conversations hold what the hosts said: the user's alone, as the hosts database is.
  // SQLite gives its journal the mode of the file.
  (void)base::make_private_file(path);
  // NOMUTEX turns off SQLite's own locking of the connection, so mutex_ is what keeps two threads
  // from using it at once.
  KORVANE_TRY(opened, Db::open(path.string(),
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));
  // Foreign keys are off by default in SQLite, are set per connection and cannot be switched
  // inside a transaction, hence here, before the BEGIN below. secure_delete overwrites deleted
  // content with zeros.
  KORVANE_TRY_VOID(opened.exec("PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON;"));
  KORVANE_TRY(version, user_version(opened));
  // Checked before anything is written, so a file from a newer program is left with its schema
  // untouched.
  if (version > kStoreVersion) return std::unexpected(StoreError::newer(version));
  if (version == 0) {
    // Tables and version number are committed together. If this is interrupted, the file still
    // reads as version 0 and the next open creates the schema afresh.
    KORVANE_TRY_VOID(opened.exec("BEGIN; " + std::string(kSchema) +
                                 " PRAGMA user_version = " + std::to_string(kStoreVersion) + "; COMMIT;"));
  } else if (version != kStoreVersion) {
    // The first schema has no older one to migrate from: the file is used as it stands.
    back_up(opened, path, version);
  }
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<ConversationStore>(new ConversationStore(hosts::own_database(std::move(opened))));
}

// The guard is not read; asking for it makes a caller show that it holds a lock. Going through
// here also means take_ownership() runs before the calling thread uses the connection.
Db& ConversationStore::db(const std::lock_guard<std::mutex>&) {
  db_->take_ownership();
  return *db_;
}

StoreResult<std::vector<Conversation>> ConversationStore::list_conversations(
    const std::optional<std::string>& host_public_id) {
  std::lock_guard lock(mutex_);
  // One query serves both cases: a NULL ?1 makes the condition true for every row. The id breaks
  // ties between conversations updated in the same millisecond, so the order is stable.
  KORVANE_TRY(s, db(lock).prepare(std::string("SELECT ") + kColumns +
                                  " FROM conversations WHERE ?1 IS NULL OR host_public_id = ?1"
                                  " ORDER BY updated_ms DESC, id DESC"));
  s.bind(1, host_public_id);
  return lift(read_rows<Conversation>(s, read_conversation_row));
}

StoreResult<std::optional<Conversation>> ConversationStore::load_conversation(const std::string& public_id) {
  std::lock_guard lock(mutex_);
  KORVANE_TRY(s, db(lock).prepare(std::string("SELECT ") + kColumns + " FROM conversations WHERE public_id = ?1"));
  s.bind(1, std::string_view(public_id));
  KORVANE_TRY(row, s.step());
  // An unknown id is a success holding an empty optional, which callers must tell apart from a
  // database error.
  if (!row) return std::optional<Conversation>();
  KORVANE_TRY(c, read_conversation_row(s));
  return std::optional<Conversation>(std::move(c));
}

StoreResult<std::vector<ConversationMessage>> ConversationStore::load_conversation_messages(
    const std::string& public_id) {
  std::lock_guard lock(mutex_);
  return lift(messages_of(db(lock), public_id));
}

// Adds up the stored messages at each call, so no running total can drift from them. Inputs of 100
// and 40 plus a message without usage give 140; an unknown id gives zeros.
StoreResult<UsageTotals> ConversationStore::conversation_usage_totals(const std::string& public_id) {
  std::lock_guard lock(mutex_);
  KORVANE_TRY(messages, messages_of(db(lock), public_id));
  UsageTotals totals;
  for (const auto& m : messages) {
    if (!m.usage) continue;
    totals.input += m.usage->input;
    totals.output += m.usage->output;
    totals.cache_read += m.usage->cache_read;
    totals.cache_write += m.usage->cache_write;
  }
  return totals;
}

// An unset mode clears the column. updated_ms is left alone, so the conversation keeps its place
// in the list, and an unknown id changes no row yet still succeeds.
StoreResult<void> ConversationStore::set_conversation_approval(const std::string& public_id,
                                                               std::optional<ApprovalMode> mode) {
  std::lock_guard lock(mutex_);
  KORVANE_TRY(s, db(lock).prepare("UPDATE conversations SET approval = ?2 WHERE public_id = ?1"));
  return lift(s.bind(1, std::string_view(public_id)).bind(2, opt_name(mode)).run());
}

StoreResult<void> ConversationStore::set_conversation_run_in(const std::string& public_id,
                                                             std::optional<RunIn> run_in) {
  std::lock_guard lock(mutex_);
  KORVANE_TRY(s, db(lock).prepare("UPDATE conversations SET run_in = ?2 WHERE public_id = ?1"));
  return lift(s.bind(1, std::string_view(public_id)).bind(2, opt_name(run_in)).run());
}

StoreResult<void> ConversationStore::delete_conversation(const std::string& public_id) {
  std::lock_guard lock(mutex_);
  // The messages go by the schema's cascade. An id that matches nothing is a success too.
  KORVANE_TRY(s, db(lock).prepare("DELETE FROM conversations WHERE public_id = ?1"));
  return lift(s.bind(1, std::string_view(public_id)).run());
}

StoreResult<void> ConversationStore::clear_conversations() {
  std::lock_guard lock(mutex_);
  Db& d = db(lock);
  KORVANE_TRY_VOID(d.exec("DELETE FROM messages; DELETE FROM conversations;"));
  // VACUUM cannot run inside a transaction and comes after the deletions have taken effect: if it
  // fails, the caller gets an error although the rows are already gone.
  return lift(d.exec("VACUUM;"));
}

// A plain INSERT: a public_id that is already stored breaks the UNIQUE rule and returns an error,
// leaving the existing row as it was.
StoreResult<void> ConversationStore::insert_conversation(const Conversation& c) {
  std::lock_guard lock(mutex_);
  KORVANE_TRY(s, db(lock).prepare(kInsertConversation));
  s.bind(1, std::string_view(c.public_id))
      .bind(2, c.host_public_id)
      .bind(3, std::string_view(c.host_label))
      .bind(4, std::string_view(c.title))
      .bind(5, std::int64_t(c.title_by_user ? 1 : 0))
      .bind(6, c.provider_public_id)
      .bind(7, std::string_view(c.model))
      .bind(8, opt_name(c.approval))
      .bind(9, opt_name(c.run_in))
      .bind(10, c.created_ms)
      .bind(11, c.updated_ms)
      .bind(12, c.elided_before_seq);
  return lift(s.run());
}

StoreResult<void> ConversationStore::save_messages(const std::string& public_id,
                                                   std::span<const ConversationMessage> messages,
                                                   const TurnUpdate& update) {
  std::lock_guard lock(mutex_);
  Db& d = db(lock);
  KORVANE_TRY_VOID(d.exec("BEGIN DEFERRED"));
  auto saved = save_messages_locked(d, public_id, messages, update);
  if (saved) saved = lift(d.exec("COMMIT"));
  // Also reached when COMMIT itself fails. Some errors make SQLite roll back by itself, and
  // autocommit is then on again with nothing left to undo; otherwise the open transaction would
  // make the next BEGIN fail. The ROLLBACK's own result is dropped so that the first error is the
  // one returned.
  if (!saved && !d.autocommit()) (void)d.exec("ROLLBACK");
  return saved;
}

// Needs the lock held and a transaction begun by save_messages. It returns at the first failure
// and leaves the undoing to that caller.
StoreResult<void> ConversationStore::save_messages_locked(Db& d, const std::string& public_id,
                                                          std::span<const ConversationMessage> messages,
                                                          const TurnUpdate& update) {
  KORVANE_TRY(find, d.prepare("SELECT id FROM conversations WHERE public_id = ?1"));
  find.bind(1, std::string_view(public_id));
  KORVANE_TRY(found, find.step());
  // Without a row there is no id to hang the messages on, so insert_conversation must have come
  // first for a new conversation.
  if (!found) return failed(DbError{SQLITE_NOTFOUND, "the conversation is not in the database"});
  KORVANE_TRY(row, find.integer(0));
  KORVANE_TRY(insert, d.prepare(kInsertMessage));
  for (const auto& m : messages) {
    KORVANE_TRY_VOID(bind_message(insert, row, m));
  }
  // Runs even when `messages` is empty, so a turn can change the conversation's row alone.
  KORVANE_TRY(s, d.prepare(kUpdateConversation));
  s.bind(1, row)
      .bind(2, update.updated_ms)
      .bind(3, update.provider_public_id)
      .bind(4, std::string_view(update.model))
      .bind(5, update.elided_before_seq)
      .bind(6, update.title);
  return lift(s.run());
}

}  // namespace korvane::assistant

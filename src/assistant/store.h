#pragma once

// The assistant's conversations and their messages, in "assistant.db" beside (not inside)
// the hosts database. One connection behind one lock, shared by the window and the
// assistant's thread: each operation holds the lock from its first statement to its last,
// so statements of different callers never interleave.
//
//   auto store = ConversationStore::open(data_dir / "assistant.db");
//   if (!store) show(store.error().text());
//   auto listed = (*store)->list_conversations(host_public_id);

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "assistant/records.h"
#include "hosts/database/db_error.h"
#include "hosts/database/owner.h"

namespace korvane::assistant {

struct Conversation {
  std::string public_id;
  std::optional<std::string> host_public_id;
  std::string host_label;
  std::string title;
  bool title_by_user = false;
  std::optional<std::string> provider_public_id;
  std::string model;
  std::optional<ApprovalMode> approval;
  std::optional<RunIn> run_in;
  std::int64_t created_ms = 0;
  std::int64_t updated_ms = 0;
  std::optional<std::int64_t> elided_before_seq;
  bool operator==(const Conversation&) const = default;
};

struct StoreError {
  StoreError() = default;
  StoreError(hosts::DbError error) : database(std::move(error)) {}  // NOLINT: a database error is one
  static StoreError newer(std::int64_t version);

  // Set when the file was written by a newer program; else `database` says what failed.
  std::optional<std::int64_t> newer_version;
  hosts::DbError database;
  std::string text() const;
};

template <class T>
using StoreResult = std::expected<T, StoreError>;

struct UsageTotals {
  std::int64_t input = 0;
  std::int64_t output = 0;
  std::int64_t cache_read = 0;
  std::int64_t cache_write = 0;
  bool operator==(const UsageTotals&) const = default;
};

// What a saved turn changes in its conversation's row. A title is taken only while the
// user has not chosen one.
struct TurnUpdate {
  std::int64_t updated_ms = 0;
  std::optional<std::string> provider_public_id;
  std::string model;
  std::optional<std::int64_t> elided_before_seq;
  std::optional<std::string> title;
};

inline constexpr std::int64_t kStoreVersion = 1;

class ConversationStore {
 public:
  static StoreResult<std::shared_ptr<ConversationStore>> open(const std::filesystem::path& path);

  // Newest first; with a host, only that host's.
  StoreResult<std::vector<Conversation>> list_conversations(const std::optional<std::string>& host_public_id);
  StoreResult<std::optional<Conversation>> load_conversation(const std::string& public_id);
  // In seq order; empty for an unknown id.
  StoreResult<std::vector<ConversationMessage>> load_conversation_messages(const std::string& public_id);
  StoreResult<UsageTotals> conversation_usage_totals(const std::string& public_id);
  StoreResult<void> set_conversation_approval(const std::string& public_id, std::optional<ApprovalMode> mode);
  StoreResult<void> set_conversation_run_in(const std::string& public_id, std::optional<RunIn> run_in);
  StoreResult<void> delete_conversation(const std::string& public_id);
  // Deletes every conversation, then gives the space back to the file system.
  StoreResult<void> clear_conversations();

  // A saved turn's two writes: the row of a conversation new to the store, then in one
  // transaction the messages it does not have yet (written again harmlessly after a
  // failed save) and the row's changes.
  StoreResult<void> insert_conversation(const Conversation& conversation);
  StoreResult<void> save_messages(const std::string& public_id, std::span<const ConversationMessage> messages,
                                  const TurnUpdate& update);

 private:
  explicit ConversationStore(hosts::DatabaseOwner db) : db_(std::move(db)) {}

  // The connection for the caller holding the lock.
  hosts::Db& db(const std::lock_guard<std::mutex>&);
  StoreResult<void> save_messages_locked(hosts::Db& db, const std::string& public_id,
                                         std::span<const ConversationMessage> messages, const TurnUpdate& update);

  std::mutex mutex_;
  hosts::DatabaseOwner db_;  // never empty
};

}  // namespace korvane::assistant

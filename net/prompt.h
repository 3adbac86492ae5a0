#pragma once

// The question exchange between a connection and its owner: the prompter that both
// share, the questions and answers, and the table of questions waiting for an answer.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/secure.h"
#include "net/error.h"
#include "base/watch.h"

namespace korvane::net {

class ConnectionTask;

struct UnknownHostKey {
  std::string host;
  std::string algorithm;
  std::string fingerprint;
  std::optional<std::string> jump_host;
  std::uint16_t port = 0;
};

struct ChangedHostKey {
  std::string host;
  std::string algorithm;
  std::vector<std::string> saved_fingerprints;
  std::string fingerprint;
  std::optional<std::string> jump_host;
  std::uint16_t port = 0;
};

struct KeyboardQuestion {
  std::string text;
  bool echo = false;
};

// What a login question asks for.
struct AuthPrompt {
  enum class Kind : std::uint8_t { Password, Passphrase, KeyboardInteractive };
  Kind kind = Kind::Password;
  bool rejected = false;
  std::filesystem::path key_path;  // Passphrase
  std::string name;                // KeyboardInteractive, from the server
  std::string instructions;
  std::vector<KeyboardQuestion> prompts;
};

struct LoginPrompt {
  std::optional<std::string> jump_host;
  AuthPrompt prompt;
};

using ConnectionPrompt = std::variant<UnknownHostKey, ChangedHostKey, LoginPrompt>;

std::optional<std::string>& jump_host_of(ConnectionPrompt& prompt);

struct PromptAnswer {
  enum class Kind : std::uint8_t { Trust, Answers, Cancel };
  Kind kind = Kind::Cancel;
  std::vector<base::SecretString> answers;

  static PromptAnswer trust() { return {Kind::Trust, {}}; }
  static PromptAnswer cancel() { return {Kind::Cancel, {}}; }
  static PromptAnswer texts(std::vector<base::SecretString> answers) { return {Kind::Answers, std::move(answers)}; }
};

// The owner's receiver of questions: takes the question and its id and says whether
// it took it. Called on the connection's thread; must not block.
using PromptSink = std::function<bool(const ConnectionPrompt&, std::uint64_t id)>;

class PendingReplies {
 public:
  std::shared_ptr<base::OneShot<PromptAnswer>> add(std::uint64_t id);
  void remove(std::uint64_t id);
  void complete(std::uint64_t id, PromptAnswer answer);
  void clear();

 private:
  friend struct PendingRepliesCount;  // the tests' look at what is left waiting (testing/)
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, std::shared_ptr<base::OneShot<PromptAnswer>>> slots_;
};

// Shared by a connection (every hop and phase) and its owner.
struct Prompter {
  Prompter(PromptSink sink, base::CancelReceiver cancel_receiver)
      : prompt_sink(std::move(sink)), cancel(std::move(cancel_receiver)), waiting_for_user(false) {}

  PromptSink prompt_sink;
  base::CancelReceiver cancel;
  base::WatchSender<bool> waiting_for_user;
  PendingReplies pending_replies;
  bool prompts_allowed = true;
};

std::shared_ptr<Prompter> new_client_handler(PromptSink sink, base::CancelReceiver cancel);

// Delivers an answer from any thread; an id that no longer waits drops it.
void complete_pending_reply(Prompter& prompter, std::uint64_t id, PromptAnswer answer);
// Ends every waiting question without an answer.
void clear_pending_replies(Prompter& prompter);

// Puts a question to the owner and waits for the answer, without a time limit:
// `ViewClosed` when the sink refuses it, `PromptCancelled` when it is dropped,
// `Cancelled` when the connection is cancelled. Ignores `prompts_allowed`.
asio::awaitable<Result<PromptAnswer>> prompt_exchange(ConnectionTask& task, ConnectionPrompt prompt);

}  // namespace korvane::net

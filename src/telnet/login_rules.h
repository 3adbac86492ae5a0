#pragma once

// "Commands after login": rules run in order, each once its text has shown (or after a
// quiet spell when it waits for nothing). A pure state machine over instants the
// session gives it; only what arrives after a rule became current counts for it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/secure.h"
#include "telnet/login.h"

namespace korvane::telnet {

using Instant = std::chrono::steady_clock::time_point;

struct PendingRule {
  std::string expect;                      // as configured; empty: wait for nothing
  std::optional<base::SecretString> send;  // none: a password rule whose text is not saved
};

// How long a rule waits: for its text to show; after it showed, for a quiet spell
// (at most the longest); without a text, for a quiet spell (at most the longest).
inline constexpr std::chrono::milliseconds kRuleNotShown{30000};
inline constexpr std::chrono::milliseconds kMatchedQuiet{100};
inline constexpr std::chrono::milliseconds kMatchedLongest{1000};
inline constexpr std::chrono::milliseconds kUnexpectedQuiet{500};
inline constexpr std::chrono::milliseconds kUnexpectedLongest{3000};

namespace rule_step {
struct Send {
  base::SecretString bytes;  // the text and CR
};
struct NotShown {
  std::string expect;
};
struct NoPassword {
  std::uint64_t number = 0;
};
struct Nothing {};
}  // namespace rule_step
using RuleStep = std::variant<rule_step::Nothing, rule_step::Send, rule_step::NotShown, rule_step::NoPassword>;

class LoginRules {
 public:
  static constexpr std::size_t kMaxBuffer = 4096;
  explicit LoginRules(std::deque<PendingRule> rules) : queue_(std::move(rules)) {}

  void start(Instant now);
  bool started() const { return started_at_.has_value(); }
  void feed(std::string_view bytes, Instant now);
  std::optional<Instant> next_deadline() const;
  RuleStep step(Instant now);
  bool empty() const { return queue_.empty(); }

 private:
  void stop();
  std::deque<PendingRule> queue_;
  std::string buffer_;
  std::optional<Instant> started_at_;
  std::optional<Instant> last_output_at_;
  std::optional<Instant> matched_at_;
  std::uint64_t number_ = 1;
  EscapeStripper stripper_;
};

}  // namespace korvane::telnet

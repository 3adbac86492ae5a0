/*
 * Runs the front rule of a queue by time: output is stripped, gathered and searched as it arrives,
 * next_deadline() works out from the recorded instants when the rule is due, and step() then takes
 * it off the queue. Output before start() is ignored, and a failed rule clears the queue.
 */
#include "telnet/login_rules.h"

#include <algorithm>

#include "base/unicode.h"

namespace korvane::telnet {
void LoginRules::start(Instant now) {
  if (!started_at_) started_at_ = now;
}

void LoginRules::feed(std::string_view bytes, Instant now) {
  if (!started_at_) return;
  last_output_at_ = now;
  stripper_.feed(bytes, [&](char ch) { buffer_.push_back(ch); });
  if (buffer_.size() > kMaxBuffer) buffer_.erase(0, buffer_.size() - kMaxBuffer);
  if (matched_at_ || queue_.empty() || queue_.front().expect.empty()) return;
  const std::string text = base::unicode_lower(base::utf8_lossy(buffer_));
  if (text.find(base::unicode_lower(queue_.front().expect)) != std::string::npos) matched_at_ = now;
}

std::optional<Instant> LoginRules::next_deadline() const {
  if (!started_at_ || queue_.empty()) return std::nullopt;
  if (!queue_.front().expect.empty()) {
    if (!matched_at_) return *started_at_ + kRuleNotShown;
    // Later output moves only the quiet part: a match at 0 ms with output at 950 ms is due at 1000
    // ms, not 1050.
    return std::min(*matched_at_ + kMatchedLongest, last_output_at_.value_or(*matched_at_) + kMatchedQuiet);
  }
  if (!last_output_at_) return *started_at_ + kUnexpectedLongest;
  return std::min(*started_at_ + kUnexpectedLongest, *last_output_at_ + kUnexpectedQuiet);
}

void LoginRules::stop() {
  queue_.clear();
}  // each send text wipes itself

RuleStep LoginRules::step(Instant now) {
  auto due = next_deadline();
  if (!due || now < *due) return rule_step::Nothing{};
  PendingRule rule = std::move(queue_.front());
  queue_.pop_front();
  if (!rule.expect.empty() && !matched_at_) {
    stop();
    return rule_step::NotShown{std::move(rule.expect)};
  }
  if (!rule.send) {
    stop();
    return rule_step::NoPassword{number_};
  }
  ++number_;
  started_at_ = now;
  last_output_at_.reset();
  matched_at_.reset();
  // The stripper keeps its state, as an escape sequence may straddle two rules.
  buffer_.clear();
  rule_step::Send out{std::move(*rule.send)};
  out.bytes.push_back('\r');
  return out;
}

}  // namespace korvane::telnet

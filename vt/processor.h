#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vt/parser.h"

namespace korvane::vt {

class Terminal;

// Feeds bytes into a Terminal through its own parser, and holds back the output of a synchronized
// update (DEC private mode 2026) until the program ends it, its deadline passes or the buffer is full.
class Processor {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMaxSyncBytes = 2 << 20;
  static constexpr std::chrono::milliseconds kSyncTimeout{150};

  void feed(Terminal& term, const uint8_t* data, size_t len);
  void feed(Terminal& term, std::string_view bytes) {
    feed(term, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  bool sync_active() const { return syncing_; }
  std::optional<Clock::time_point> sync_deadline() const { return syncing_ ? std::optional(deadline_) : std::nullopt; }
  // Applies what the synchronized update held back.
  void stop_sync(Terminal& term);

 private:
  friend struct TerminalWatch;  // the tests' look at what a synchronized update holds (testing/)
  size_t feed_parsed(Terminal& term, const uint8_t* data, size_t len);
  size_t feed_synced(Terminal& term, const uint8_t* data, size_t len);

  Parser parser_;
  bool syncing_ = false;
  Clock::time_point deadline_{};
  std::string sync_buf_;
  size_t end_match_ = 0;  // bytes of the closing sequence seen so far
};

}  // namespace korvane::vt

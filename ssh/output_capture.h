#pragma once

// Keeps the beginning and the end of a command's output without keeping all of it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace korvane::ssh {

struct OutputCapture {
  OutputCapture(std::size_t head_max, std::size_t tail_max) : head_limit(head_max), tail_limit(tail_max) {}

  std::string head;       // the first bytes, at most head_limit
  std::deque<char> tail;  // the latest bytes after the head was full, at most tail_limit
  std::size_t head_limit;
  std::size_t tail_limit;
  std::uint64_t total = 0;  // every byte offered, saturating

  std::string tail_text() const { return {tail.begin(), tail.end()}; }
  // Bytes offered but kept in neither buffer.
  std::uint64_t dropped() const { return total - head.size() - tail.size(); }
};

// Offers the next bytes of the stream to the capture.
void capture_output(OutputCapture& capture, std::string_view bytes);

}  // namespace korvane::ssh

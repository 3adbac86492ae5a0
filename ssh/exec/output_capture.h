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

  std::string head;
  std::deque<char> tail;
  std::size_t head_limit;
  std::size_t tail_limit;
  std::uint64_t total = 0;  // every byte offered, saturating

  std::string tail_text() const { return std::string(tail.begin(), tail.end()); }
};

void capture_output(OutputCapture& capture, std::string_view bytes);

}  // namespace korvane::ssh

/*
 * Splits each chunk between a head that fills once and a tail that keeps the latest bytes after
 * it.
 */
#include "ssh/output_capture.h"

#include <algorithm>
#include <limits>

namespace korvane::ssh {

void capture_output(OutputCapture& c, std::string_view bytes) {
  const std::uint64_t n = bytes.size();
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  c.total = c.total > max - n ? max : c.total + n;

  const std::size_t room = c.head_limit - std::min(c.head_limit, c.head.size());
  const std::size_t take = std::min(bytes.size(), room);
  c.head.append(bytes.substr(0, take));

  std::string_view rest = bytes.substr(take);
  if (rest.size() < c.tail_limit) {
    c.tail.insert(c.tail.end(), rest.begin(), rest.end());
    while (c.tail.size() > c.tail_limit) c.tail.pop_front();
  } else {
    // A remainder at least as long as the limit replaces the whole tail; with limit 0 this leaves
    // it empty.
    rest = rest.substr(rest.size() - c.tail_limit);
    c.tail.assign(rest.begin(), rest.end());
  }
}

}  // namespace korvane::ssh

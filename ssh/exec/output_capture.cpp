/*
 * Keeps the start of a stream, the latest bytes beyond it and a count of everything, which stops
 * at its maximum instead of wrapping.
 */
#include "ssh/exec/output_capture.h"

#include <algorithm>
#include <limits>

namespace korvane::ssh {

void capture_output(OutputCapture& c, std::string_view bytes) {
  const std::uint64_t n = bytes.size();
  c.total =
      c.total > std::numeric_limits<std::uint64_t>::max() - n ? std::numeric_limits<std::uint64_t>::max() : c.total + n;
  const std::size_t room = c.head_limit > c.head.size() ? c.head_limit - c.head.size() : 0;
  const std::size_t take = std::min(bytes.size(), room);
  c.head.append(bytes.substr(0, take));
  const std::string_view rest = bytes.substr(take);
  if (rest.size() < c.tail_limit) {
    c.tail.insert(c.tail.end(), rest.begin(), rest.end());
    while (c.tail.size() > c.tail_limit) c.tail.pop_front();
  } else {
    // The rest alone fills the tail, so older bytes go: with a limit of 3, "aaEND" leaves "END".
    c.tail.assign(rest.end() - static_cast<std::ptrdiff_t>(c.tail_limit), rest.end());
  }
}

}  // namespace korvane::ssh

#pragma once

// Whether a shell file pattern could name a path of a given shape, without a file system:
// the pattern as the shell reads it ("*" and "?" and "[...]" within one folder name, "\x"
// for x itself), the shape a lower-case text whose "*" stands for any run of characters,
// folders included. The pattern is compared lower-cased (ASCII letters).
//
//   pattern_meets_shape("/etc/shado?", "*/shadow")        // true
//   pattern_meets_shape("~/.ss?/id*", "*.ssh/*")          // true
//   pattern_meets_shape("*.log", "*.pem")                 // false
//
// The work is bounded by the lengths of both; past `budget` steps the answer is true.

#include <cstddef>
#include <string_view>

namespace korvane::assistant {

bool pattern_meets_shape(std::string_view pattern, std::string_view shape, std::size_t budget);

}  // namespace korvane::assistant

#pragma once

// Whether a shell file pattern could name a path of a given shape, without a file system:
// the pattern as the shell reads it ("*" and "?" and "[...]" within one folder name, "\x"
// for x itself), the shape a lower-case text whose "*" stands for any run of characters,
// folders included. The pattern is compared lower-cased (ASCII letters). Wildcards alone do
// not meet a shape: the pattern must write out at least half of the shape's own characters
// (those other than "*" and "/"), or "*" would meet every name and "*.conf" every
// "wpa_supplicant.conf".
//
//   std::size_t budget = 4096;
//   FilePattern("/etc/shado?").meets("*/shadow", budget)   // true
//   FilePattern("~/.ss?/id*").meets("*/.ssh/*", budget)    // true
//   FilePattern("*.log").meets("*.pem", budget)            // false
//   FilePattern("/etc/*").meets("*/shadow", budget)        // false
//   FilePattern("/etc/*.conf").meets("*/wpa_supplicant.conf", budget)  // false

#include <bitset>
#include <cstddef>
#include <string_view>
#include <vector>

namespace korvane::assistant {

class FilePattern {
 public:
  explicit FilePattern(std::string_view pattern);

  // Whether some path matches both; each state it reaches spends one step of `budget`, and
  // once that is spent the answer is true.
  bool meets(std::string_view shape, std::size_t& budget);

 private:
  // One step of a pattern: a run of any characters within a folder name, or one character
  // out of a set.
  struct Step {
    bool run = false;
    std::bitset<256> chars;
    bool written = false;  // one character, as the pattern writes it out
  };
  struct State {
    std::size_t i, j;
    std::size_t met;
  };

  static std::vector<Step> steps_of(std::string_view pattern);
  // Whether the shape's ends, its folders and its own characters leave a walk anything to find.
  bool may_meet(std::string_view shape) const;

  std::vector<Step> steps_;
  std::bitset<256> written_;  // the characters the pattern writes out
  bool has_folder_ = false;   // a "/", the only way to a folder
  std::vector<bool> seen_;
  std::vector<std::size_t> touched_;
  std::vector<State> todo_;
};

}  // namespace korvane::assistant

#pragma once

// Whether a shell file pattern could name a path of a given shape, without a file system:
// the pattern as the shell reads it ("*" and "?" and "[...]" within one folder name, "\x"
// for x itself, a "." that starts a name only as the pattern writes it out), the shape a
// lower-case text whose "*" stands for any run of characters, folders included. The
// pattern is compared lower-cased (ASCII letters). Where the shape is a name that could be
// anywhere, wildcards alone do not meet it: with Need::Half the pattern must write out
// at least half of the shape's own characters (those other than "*" and "/"), or "*" would
// meet every name and "*.conf" every "wpa_supplicant.conf". A shape that names its folder
// from the root, or a hidden name (whose "." the pattern writes out), is met by any
// pattern that could match it (Need::Any).
//
//   std::size_t budget = 4096;
//   FilePattern("/etc/shado?").meets("*/shadow", budget)   // true
//   FilePattern("~/.ss?/id*").meets("*/.ssh/*", budget)    // true
//   FilePattern("*.log").meets("*.pem", budget)            // false
//   FilePattern("/etc/*").meets("*/shadow", budget)        // false
//   FilePattern("/etc/*").meets("/etc/shadow", budget, FilePattern::Need::Any)  // true
//   FilePattern(".e*").meets(".env*", budget, FilePattern::Need::Any)           // true
//   FilePattern("*").meets(".env*", budget, FilePattern::Need::Any)             // false
//   FilePattern("/etc/*.conf").meets("*/wpa_supplicant.conf", budget)  // false

#include <bitset>
#include <cstddef>
#include <string_view>
#include <vector>

namespace korvane::assistant {

class FilePattern {
 public:
  enum class Need : unsigned char { Half, Any };

  explicit FilePattern(std::string_view pattern);

  // Whether some path matches both; each state it reaches spends one step of `budget`, and
  // once that is spent the answer is true.
  bool meets(std::string_view shape, std::size_t& budget, Need need = Need::Half);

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
  bool may_meet(std::string_view shape, Need need) const;
  // Whether step i is a character written out at the start of a name.
  bool starts_name(std::size_t i) const;

  std::vector<Step> steps_;
  std::bitset<256> written_;  // the characters the pattern writes out
  bool has_folder_ = false;   // a "/", the only way to a folder
  std::vector<bool> seen_;
  std::vector<std::size_t> touched_;
  std::vector<State> todo_;
};

}  // namespace korvane::assistant

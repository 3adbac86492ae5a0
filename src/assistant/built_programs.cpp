/*
 * Walks the commands of a line in order and tells whether a later one names a file that an earlier
 * one wrote or compiled. Each command is first checked against what is in Written and only then
 * adds its own outputs, so a compiler naming its output is not taken for running it.
 */
#include "assistant/built_programs.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

namespace korvane::assistant {
namespace {

// The endings of sources that a compiler turns into a program of the same name.
constexpr std::string_view kSourceEndings[] = {"c",  "cc",  "cpp", "cxx", "rs",   "go",  "zig", "nim",   "hs",
                                               "ml", "d",   "f",   "f90", "s",    "asm", "m",   "swift", "kt",
                                               "cs", "pas", "cr",  "v",   "odin", "ada", "adb", "java"};

// Strips repeated prefixes, so ././a and a compare equal; .. and inner ./ parts stay as written.
std::string_view without_dot_slash(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  return path;
}

std::string_view file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A source's name without its ending; empty when it is no source.
std::string_view program_of_source(std::string_view word) {
  const std::string_view name = file_name_of(word);
  const auto dot = name.rfind('.');
  // A leading dot is a hidden file's name, not an ending, so .c yields no program.
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view ending = name.substr(dot + 1);
  if (std::find(std::begin(kSourceEndings), std::end(kSourceEndings), ending) == std::end(kSourceEndings)) return {};
  return name.substr(0, dot);
}

class Written {
 public:
  void add(std::string_view path) {
    path = without_dot_slash(path);
    if (path.empty()) return;
    // The bare name is kept too, so after -o build/app a later ./app still matches, as it would
    // after a cd into build.
    paths_.emplace(path);
    names_.emplace(file_name_of(path));
  }
  void add_program(std::string_view name) {
    if (!name.empty()) names_.emplace(name);
  }
  bool holds(std::string_view path) const {
    const std::string_view bare = without_dot_slash(path);
    return paths_.contains(std::string(bare)) || names_.contains(std::string(file_name_of(bare)));
  }

 private:
  std::unordered_set<std::string> paths_;
  std::unordered_set<std::string> names_;
};

void note_writes(const CommandSegment& segment, Written& written) {
  for (const auto& target : segment.targets) written.add(target);
  const auto& words = segment.words;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string_view w = words[k];
    // -out has to be matched here: the joined form below would otherwise read it as -o with the
    // file ut. That form turns -oapp into app.
    if ((w == "-o" || w == "--output" || w == "-out") && k + 1 < words.size())
      written.add(words[k + 1]);
    else if (w.starts_with("--output="))
      written.add(w.substr(std::string_view("--output=").size()));
    else if (w.starts_with("-o") && w.size() > 2)
      written.add(w.substr(2));
    else
      written.add_program(program_of_source(w));
  }
}

}  // namespace

bool runs_what_line_built(std::span<const CommandSegment> segments) {
  Written written;
  bool earlier = false;
  for (const auto& segment : segments) {
    if (earlier) {
      for (const auto& w : segment.words) {
        // Options are passed over, and so are words without a slash, which a shell looks up on its
        // PATH and not in the working directory.
        if (w.starts_with('-') || w.find('/') == std::string::npos) continue;
        if (written.holds(w) || file_name_of(w) == "a.out") return true;
      }
    }
    note_writes(segment, written);
    earlier = earlier || !segment.words.empty();
  }
  return false;
}

}  // namespace korvane::assistant

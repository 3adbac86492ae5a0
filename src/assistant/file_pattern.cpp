#include "assistant/file_pattern.h"

#include <bitset>
#include <utility>
#include <vector>

namespace korvane::assistant {
namespace {

// One step of a pattern: a run of any characters within a folder name, or one character
// out of a set.
struct Step {
  bool run = false;
  std::bitset<256> chars;
  bool written = false;  // one character, as the pattern writes it out
};

unsigned char lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

Step one_of(unsigned char c) {
  Step step;
  step.chars.set(lower(c));
  step.written = true;
  return step;
}

// A bracket expression from `at` (just after "["), as the shell reads it: "!" or "^" first
// negates, a "]" first is a member, "a-z" a range; none when it does not close, and "[" is
// then itself. A folder's "/" is never a member.
bool read_class(std::string_view p, std::size_t& at, Step& step) {
  std::size_t i = at;
  const bool negated = i < p.size() && (p[i] == '!' || p[i] == '^');
  if (negated) ++i;
  std::bitset<256> set;
  bool first = true;
  while (i < p.size() && (first || p[i] != ']')) {
    first = false;
    unsigned char from = static_cast<unsigned char>(p[i]);
    if (from == '\\' && i + 1 < p.size()) from = static_cast<unsigned char>(p[++i]);
    ++i;
    unsigned char to = from;
    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
      to = static_cast<unsigned char>(p[i + 1]);
      i += 2;
    }
    for (unsigned c = from; c <= to; ++c) set.set(lower(static_cast<unsigned char>(c)));
  }
  if (i >= p.size()) return false;
  step.chars = negated ? ~set : set;
  step.chars.reset('/');
  step.written = step.chars.count() == 1;
  at = i + 1;
  return true;
}

std::vector<Step> steps_of(std::string_view p) {
  std::vector<Step> steps;
  for (std::size_t i = 0; i < p.size();) {
    const char c = p[i++];
    if (c == '*') {
      if (steps.empty() || !steps.back().run) steps.push_back({.run = true});
      continue;
    }
    if (c == '?') {
      Step any;
      any.chars.set().reset('/');
      steps.push_back(any);
      continue;
    }
    Step step;
    if (c == '[' && read_class(p, i, step)) {
      steps.push_back(step);
      continue;
    }
    if (c == '\\' && i < p.size()) {
      steps.push_back(one_of(static_cast<unsigned char>(p[i++])));
      continue;
    }
    steps.push_back(one_of(static_cast<unsigned char>(c)));
  }
  return steps;
}

}  // namespace

// A walk over the states (steps of the pattern taken, characters of the shape taken, whether
// a character the pattern writes out met one of the shape's own) that some text reaches in
// both, from none taken to all.
bool pattern_meets_shape(std::string_view pattern, std::string_view shape, std::size_t budget) {
  const std::vector<Step> steps = steps_of(pattern);
  const std::size_t m = steps.size();
  const std::size_t n = shape.size();
  std::vector<bool> seen(2 * (m + 1) * (n + 1));
  struct State {
    std::size_t i, j;
    bool met;
  };
  std::vector<State> todo;
  const auto reach = [&](std::size_t i, std::size_t j, bool met) {
    const std::size_t at = (i * (n + 1) + j) * 2 + (met ? 1 : 0);
    if (seen[at]) return;
    seen[at] = true;
    todo.push_back({i, j, met});
  };
  reach(0, 0, false);
  while (!todo.empty()) {
    if (budget-- == 0) return true;
    const auto [i, j, met] = todo.back();
    todo.pop_back();
    if (i == m && j == n && met) return true;
    const bool shape_run = j < n && shape[j] == '*';
    if (shape_run) reach(i, j + 1, met);
    if (i < m && steps[i].run) {
      reach(i + 1, j, met);
      if (j < n && !shape_run && shape[j] != '/') reach(i, j + 1, met);
      continue;
    }
    if (i == m) continue;
    if (shape_run) {
      if (steps[i].chars.any()) reach(i + 1, j, met);
    } else if (j < n && steps[i].chars.test(static_cast<unsigned char>(shape[j]))) {
      reach(i + 1, j + 1, met || (steps[i].written && shape[j] != '/'));
    }
  }
  return false;
}

}  // namespace korvane::assistant

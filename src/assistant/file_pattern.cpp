#include "assistant/file_pattern.h"

#include <algorithm>
#include <bitset>
#include <string_view>
#include <vector>

namespace korvane::assistant {
namespace {

unsigned char lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

struct Written {
  std::bitset<256> chars;
  bool one = false;
};

Written one_of(unsigned char c) {
  Written step;
  step.chars.set(lower(c));
  step.one = true;
  return step;
}

// A bracket expression from `at` (just after "["), as the shell reads it: "!" or "^" first
// negates, a "]" first is a member, "a-z" a range; none when it does not close, and "[" is
// then itself. A folder's "/" is never a member.
bool read_class(std::string_view p, std::size_t& at, Written& step) {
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
  step.one = step.chars.count() == 1;
  at = i + 1;
  return true;
}

}  // namespace

FilePattern::FilePattern(std::string_view pattern) : steps_(steps_of(pattern)) {
  for (const Step& step : steps_)
    if (step.written) written_ |= step.chars;
  has_folder_ = written_.test('/');
}

bool FilePattern::may_meet(std::string_view shape, Need need) const {
  if (shape.find('/') != std::string_view::npos && !has_folder_) return false;
  std::bitset<256> own;
  for (const char c : shape)
    if (c != '*' && c != '/') own.set(static_cast<unsigned char>(c));
  if (need == Need::Half && (own & written_).none()) return false;
  // A shape that starts or ends with a character of its own needs a step there that gives it.
  const auto gives = [&](const Step& step, char c) {
    return step.run || step.chars.test(static_cast<unsigned char>(c));
  };
  if (steps_.empty()) return shape.empty();
  if (!shape.empty() && shape.front() != '*' && !gives(steps_.front(), shape.front())) return false;
  return shape.empty() || shape.back() == '*' || gives(steps_.back(), shape.back());
}

std::vector<FilePattern::Step> FilePattern::steps_of(std::string_view p) {
  std::vector<Step> steps;
  const auto add = [&](const Written& w) { steps.push_back({.chars = w.chars, .written = w.one}); };
  for (std::size_t i = 0; i < p.size();) {
    const char c = p[i++];
    if (c == '*') {
      if (steps.empty() || !steps.back().run) steps.push_back({.run = true});
      continue;
    }
    if (c == '?') {
      Written any;
      any.chars.set().reset('/');
      add(any);
      continue;
    }
    Written step;
    if (c == '[' && read_class(p, i, step)) {
      add(step);
      continue;
    }
    add(one_of(static_cast<unsigned char>(c == '\\' && i < p.size() ? p[i++] : c)));
  }
  return steps;
}

bool FilePattern::starts_name(std::size_t i) const {
  const auto slash = [](const Step& step) { return step.written && step.chars.test('/'); };
  return steps_[i].written && (i == 0 || slash(steps_[i - 1]));
}

// A walk over the states (steps of the pattern taken, characters of the shape taken, how many
// of the shape's own characters the pattern wrote out, up to the half that is needed) that
// some text reaches in both, from none taken to all.
bool FilePattern::meets(std::string_view shape, std::size_t& budget, Need written) {
  if (!may_meet(shape, written)) return false;
  const std::size_t m = steps_.size();
  const std::size_t n = shape.size();
  const std::size_t own = n - std::size_t(std::count(shape.begin(), shape.end(), '*')) -
                          std::size_t(std::count(shape.begin(), shape.end(), '/'));
  const std::size_t need = written == Need::Any ? 0 : std::max<std::size_t>(1, (own + 1) / 2);
  const std::size_t states = (m + 1) * (n + 1) * (need + 1);
  if (seen_.size() < states) seen_.resize(states);
  for (const std::size_t at : touched_) seen_[at] = false;
  touched_.clear();
  todo_.clear();
  const auto reach = [&](std::size_t i, std::size_t j, std::size_t met) {
    const std::size_t at = (i * (n + 1) + j) * (need + 1) + met;
    if (seen_[at]) return;
    seen_[at] = true;
    touched_.push_back(at);
    todo_.push_back({i, j, met});
  };
  reach(0, 0, 0);
  while (!todo_.empty()) {
    if (budget == 0) return true;
    --budget;
    const State s = todo_.back();
    todo_.pop_back();
    const auto [i, j, met] = s;
    if (i == m && j == n && met == need) return true;
    const bool shape_run = j < n && shape[j] == '*';
    // A "." that starts a name is matched only by a "." the pattern writes out there.
    const bool hidden = j < n && shape[j] == '.' && (j == 0 || shape[j - 1] == '/');
    if (shape_run) reach(i, j + 1, met);
    if (i < m && steps_[i].run) {
      reach(i + 1, j, met);
      if (j < n && !shape_run && shape[j] != '/' && !hidden) reach(i, j + 1, met);
      continue;
    }
    if (i == m) continue;
    if (shape_run) {
      if (steps_[i].chars.any()) reach(i + 1, j, met);
    } else if (j < n && steps_[i].chars.test(static_cast<unsigned char>(shape[j])) && (!hidden || starts_name(i))) {
      reach(i + 1, j + 1, std::min(need, met + (steps_[i].written && shape[j] != '/' ? 1 : 0)));
    }
  }
  return false;
}

}  // namespace korvane::assistant

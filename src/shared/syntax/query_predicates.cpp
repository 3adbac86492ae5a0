/*
 * Compiles the text predicates of a query once, then judges matches against them. The constructor
 * walks the steps tree-sitter gives for each pattern and files the resulting predicates in
 * by_pattern_ under the pattern's index. holds looks them up by the match's pattern_index and
 * needs all of them to pass, so a match must come from the same query the constructor was given.
 * Predicates with unknown names are not stored and so never reject a match.
 */
#include "shared/syntax/query_predicates.h"

#include <re2/re2.h>

#include <algorithm>
#include <optional>

namespace korvane::syntax {

// capture and other_capture are the query's capture ids, not positions within a match. Eq has
// either other_capture or one entry in strings, AnyOf uses strings, and regex is set for Match
// alone.
struct QueryPredicates::Predicate {
  enum class Kind { Eq, Match, AnyOf } kind = Kind::Eq;
  bool negated = false;
  std::uint32_t capture = 0;
  std::optional<std::uint32_t> other_capture;  // #eq? @a @b
  std::vector<std::string> strings;
  std::shared_ptr<re2::RE2> regex;
};

namespace {

// The view points into the query's own storage, so a string kept in a predicate is copied.
std::string_view string_of(const TSQuery* query, std::uint32_t id) {
  std::uint32_t length = 0;
  const char* text = ts_query_string_value_for_id(query, id, &length);
  return {text, length};
}

// Lua patterns as the few queries that use them write them: character classes after '%'.
std::string lua_to_re2(std::string_view pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A '%' at the very end has nothing after it to translate and is copied as it stands.
    if (c != '%' || i + 1 == pattern.size()) {
      out += c;
      continue;
    }
    const char k = pattern[++i];
    switch (k) {
      case 'a': out += "[[:alpha:]]"; break;
      case 'd': out += "[0-9]"; break;
      case 'l': out += "[a-z]"; break;
      case 'u': out += "[A-Z]"; break;
      case 's': out += "\\s"; break;
      case 'w': out += "[[:alnum:]]"; break;
      case 'x': out += "[[:xdigit:]]"; break;
      case 'p': out += "[[:punct:]]"; break;
      default:
        // Escaped punctuation stays literal: "%." becomes "\.".
        out += '\\';
        out += k;
        break;
    }
  }
  return out;
}

}  // namespace

QueryPredicates::QueryPredicates(const TSQuery* query) {
  const std::uint32_t patterns = ts_query_pattern_count(query);
  by_pattern_.resize(patterns);
  for (std::uint32_t p = 0; p < patterns; ++p) {
    std::uint32_t count = 0;
    const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(query, p, &count);
    std::uint32_t i = 0;
    // A pattern's predicates lie end to end, each closed by a Done step. For #eq? @a "x" the steps
    // are String, Capture, String, Done, so end - i is 3, the least that is accepted below.
    while (i < count) {
      std::uint32_t end = i;
      while (end < count && steps[end].type != TSQueryPredicateStepTypeDone) ++end;
      // steps[i] names the predicate, the rest are its arguments.
      if (end > i && steps[i].type == TSQueryPredicateStepTypeString && end - i >= 3 &&
          steps[i + 1].type == TSQueryPredicateStepTypeCapture) {
        std::string_view name = string_of(query, steps[i].value_id);
        Predicate predicate;
        predicate.capture = steps[i + 1].value_id;
        bool known = true;
        // Negation is kept apart from the kind: "not-eq?" becomes "eq?" with negated set, so each
        // kind is handled once.
        if (name.starts_with("not-")) {
          predicate.negated = true;
          name.remove_prefix(4);
        }
        if (name == "eq?") {
          predicate.kind = Predicate::Kind::Eq;
          if (steps[i + 2].type == TSQueryPredicateStepTypeCapture) {
            predicate.other_capture = steps[i + 2].value_id;
          } else {
            predicate.strings.emplace_back(string_of(query, steps[i + 2].value_id));
          }
        } else if (name == "match?" || name == "lua-match?") {
          predicate.kind = Predicate::Kind::Match;
          std::string pattern(string_of(query, steps[i + 2].value_id));
          if (name == "lua-match?") pattern = lua_to_re2(pattern);
          // Quiet keeps RE2 from logging a bad pattern; valid() reports it instead, and the
          // predicate is still stored.
          predicate.regex = std::make_shared<re2::RE2>(pattern, re2::RE2::Quiet);
          if (!predicate.regex->ok()) valid_ = false;
        } else if (name == "any-of?") {
          predicate.kind = Predicate::Kind::AnyOf;
          for (std::uint32_t a = i + 2; a < end; ++a) {
            if (steps[a].type == TSQueryPredicateStepTypeString)
              predicate.strings.emplace_back(string_of(query, steps[a].value_id));
          }
        } else {
          known = false;
        }
        if (known) by_pattern_[p].push_back(std::move(predicate));
      }
      // Steps over the Done step to the name of the next predicate.
      i = end + 1;
    }
  }
}

// Defined here because destroying by_pattern_ needs the complete Predicate, which the header only
// declares.
QueryPredicates::~QueryPredicates() = default;

bool QueryPredicates::holds(const TSQueryMatch& match, const std::function<std::string(TSNode)>& text_of) const {
  if (match.pattern_index >= by_pattern_.size()) return true;
  auto node_of = [&](std::uint32_t capture) -> std::optional<TSNode> {
    for (std::uint16_t c = 0; c < match.capture_count; ++c) {
      if (match.captures[c].index == capture) return match.captures[c].node;
    }
    return std::nullopt;
  };
  for (const Predicate& predicate : by_pattern_[match.pattern_index]) {
    const auto node = node_of(predicate.capture);
    if (!node) continue;  // a quantified capture that matched nothing
    const std::string text = text_of(*node);
    bool result = false;
    switch (predicate.kind) {
      case Predicate::Kind::Eq:
        if (predicate.other_capture) {
          const auto other = node_of(*predicate.other_capture);
          // A second capture that is absent counts as unequal, so #eq? fails and #not-eq? passes.
          result = other && text_of(*other) == text;
        } else {
          result = text == predicate.strings.front();
        }
        break;
      case Predicate::Kind::Match:
        // PartialMatch finds the pattern anywhere in the text, so a query that means the whole
        // text must anchor it with ^ and $.
        result = predicate.regex->ok() && re2::RE2::PartialMatch(text, *predicate.regex);
        break;
      case Predicate::Kind::AnyOf:
        result = std::find(predicate.strings.begin(), predicate.strings.end(), text) != predicate.strings.end();
        break;
    }
    // One comparison covers both failures: a plain predicate that is false and a negated one that
    // is true.
    if (result == predicate.negated) return false;
  }
  return true;
}

}  // namespace korvane::syntax

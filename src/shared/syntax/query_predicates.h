#pragma once

// The text predicates of a highlight query (#eq?, #match?, #any-of? and their negations),
// which the tree-sitter runtime leaves to its caller. Compiled once per query; other
// predicates and directives are not ours to judge and pass.

#include <tree_sitter/api.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace korvane::syntax {

class QueryPredicates {
 public:
  explicit QueryPredicates(const TSQuery* query);
  ~QueryPredicates();
  QueryPredicates(const QueryPredicates&) = delete;
  QueryPredicates& operator=(const QueryPredicates&) = delete;

  // Whether `match` holds; `text_of` gives a node's text in UTF-8.
  bool holds(const TSQueryMatch& match, const std::function<std::string(TSNode)>& text_of) const;
  // False when a pattern of the query could not be compiled (a bad regular expression).
  bool valid() const { return valid_; }

 private:
  struct Predicate;
  std::vector<std::vector<Predicate>> by_pattern_;
  bool valid_ = true;
};

}  // namespace korvane::syntax

#pragma once

// The editor's languages: each a tree-sitter grammar with its highlight query, or a line
// highlighter of ours. Built on first use and kept for the program's life; safe from any
// thread.

#include "shared/syntax/line_highlight.h"
#include "shared/syntax/query_predicates.h"
#include "shared/syntax/style.h"

#include <tree_sitter/api.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::syntax {

struct Language {
  Language() = default;
  ~Language();
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;

  std::string_view name;
  const TSLanguage* grammar = nullptr;  // none for a line language
  std::optional<LineLanguage> line;
  TSQuery* query = nullptr;  // null when the query did not compile (see query_error)
  std::optional<QueryPredicates> predicates;
  std::vector<std::optional<Style>> capture_styles;  // by capture index
  std::string query_error;
};

// The language of `name` ("yaml", "ini"...); null for "text" and names not known.
const Language* find_language(std::string_view name);

// Every name that find_language knows: its grammars' and its line languages'.
inline constexpr std::array<std::string_view, 19> kLanguageNames = {
    "bash", "css",        "go",     "html", "javascript", "json", "lua",  "make", "markdown", "nginx",
    "php",  "properties", "python", "sql",  "toml",       "xml",  "yaml", "ini",  "diff"};

}  // namespace korvane::syntax

/*
 * Builds a Language by name on the first request and keeps it in one map for the whole process. On
 * a miss find_language calls build, which either marks a line language or joins a grammar to its
 * query text, compiles the query and finds a style for each capture. A query that does not compile
 * still gives a Language, with query_error set, while an unknown name gives null.
 */
#include "shared/syntax/languages.h"

#include "shared/syntax/own_queries.h"
#include "syntax_package_queries.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>

extern "C" {
const TSLanguage* tree_sitter_bash();
const TSLanguage* tree_sitter_css();
const TSLanguage* tree_sitter_go();
const TSLanguage* tree_sitter_html();
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_json();
const TSLanguage* tree_sitter_make();
const TSLanguage* tree_sitter_nginx();
const TSLanguage* tree_sitter_php();
const TSLanguage* tree_sitter_properties();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_sql();
const TSLanguage* tree_sitter_lua();
const TSLanguage* tree_sitter_markdown();
const TSLanguage* tree_sitter_toml();
const TSLanguage* tree_sitter_xml();
const TSLanguage* tree_sitter_yaml();
}

namespace korvane::syntax {
namespace {

// Holds the function and not its result, so the table is a compile-time constant and a grammar is
// fetched only when build needs it.
struct Grammar {
  std::string_view name;
  const TSLanguage* (*grammar)();
};

constexpr std::array kGrammars = {
    Grammar{"bash", tree_sitter_bash},
    Grammar{"css", tree_sitter_css},
    Grammar{"go", tree_sitter_go},
    Grammar{"html", tree_sitter_html},
    Grammar{"javascript", tree_sitter_javascript},
    Grammar{"json", tree_sitter_json},
    Grammar{"lua", tree_sitter_lua},
    Grammar{"make", tree_sitter_make},
    Grammar{"markdown", tree_sitter_markdown},
    Grammar{"nginx", tree_sitter_nginx},
    Grammar{"php", tree_sitter_php},
    Grammar{"properties", tree_sitter_properties},
    Grammar{"python", tree_sitter_python},
    Grammar{"sql", tree_sitter_sql},
    Grammar{"toml", tree_sitter_toml},
    Grammar{"xml", tree_sitter_xml},
    Grammar{"yaml", tree_sitter_yaml},
};

// Compares counts only: 17 grammars plus ini and diff make 19 names. A misspelt name would pass.
static_assert(kLanguageNames.size() == kGrammars.size() + 2, "every grammar and both line languages are named");

// Ours where the package's query does not give the captures we colour by, else the package's.
std::string_view query_text_of(std::string_view name) {
  if (auto own = own_query(name); !own.empty()) return own;
  for (int i = 0; i < korvane_package_query_count; ++i) {
    if (korvane_package_queries[i].name == name) return korvane_package_queries[i].text;
  }
  return {};
}

// kKinds follows the order of TSQueryError, so TSQueryErrorField (3) at offset 42 reads "field
// error at offset 42"; a value past the table reads "unknown".
std::string describe(TSQueryError error, std::uint32_t offset) {
  static constexpr std::array kKinds = {"none", "syntax", "node type", "field", "capture", "structure", "language"};
  const auto kind = static_cast<std::size_t>(error);
  return std::string(kind < kKinds.size() ? kKinds[kind] : "unknown") + " error at offset " + std::to_string(offset);
}

std::unique_ptr<Language> build(std::string_view name) {
  auto language = std::make_unique<Language>();
  language->name = name;
  if (name == "ini") {
    language->line = LineLanguage::Ini;
    return language;
  }
  if (name == "diff") {
    language->line = LineLanguage::Diff;
    return language;
  }
  for (const Grammar& grammar : kGrammars) {
    if (grammar.name == name) language->grammar = grammar.grammar();
  }
  if (language->grammar == nullptr) return nullptr;
  const std::string_view text = query_text_of(name);
  std::uint32_t offset = 0;
  TSQueryError error = TSQueryErrorNone;
  language->query =
      ts_query_new(language->grammar, text.data(), static_cast<std::uint32_t>(text.size()), &offset, &error);
  if (language->query == nullptr) {
    language->query_error = describe(error, offset);
    return language;
  }
  language->predicates.emplace(language->query);
  if (!language->predicates->valid()) language->query_error = "a regular expression of the query does not compile";
  const std::uint32_t captures = ts_query_capture_count(language->query);
  // Every capture gets an entry, in the order of the ids, so that a capture's id indexes
  // capture_styles directly.
  for (std::uint32_t c = 0; c < captures; ++c) {
    std::uint32_t length = 0;
    const char* capture = ts_query_capture_name_for_id(language->query, c, &length);
    language->capture_styles.push_back(style_of_capture({capture, length}));
  }
  return language;
}

}  // namespace

Language::~Language() {
  if (query != nullptr) ts_query_delete(query);
}

const Language* find_language(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Language>, std::less<>> built;
  // Held through build, so threads asking for one name at once share one object; a slow build also
  // holds up lookups of other names.
  const std::lock_guard lock(mutex);
  if (auto it = built.find(name); it != built.end()) return it->second.get();
  auto language = build(name);
  const Language* result = language.get();
  // Null is stored too, so an unknown name is built only once. The pointer in result outlives the
  // move because the map owns the object on the heap and erases nothing.
  built.emplace(std::string(name), std::move(language));
  return result;
}

}  // namespace korvane::syntax

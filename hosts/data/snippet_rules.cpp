/*
 * Orders names, matches search text and cleans typed text into drafts, working purely on its
 * arguments. A search lowers the query in search_terms, while terms_match compares bytes and so
 * needs its name and command lowered by the caller.
 */
#include "hosts/data/snippet_rules.h"

#include <algorithm>

#include "base/unicode.h"

namespace korvane::hosts {

std::strong_ordering compare_lowered_name_then_id(std::string_view a_lower, std::string_view a_name, Id a_id,
                                                  std::string_view b_lower, std::string_view b_name, Id b_id) {
  if (auto c = a_lower <=> b_lower; c != 0) return c;
  if (auto c = a_name <=> b_name; c != 0) return c;
  return a_id <=> b_id;
}

std::strong_ordering compare_name_then_id(std::string_view a_name, Id a_id, std::string_view b_name, Id b_id) {
  return compare_lowered_name_then_id(base::unicode_lower(a_name), a_name, a_id, base::unicode_lower(b_name), b_name,
                                      b_id);
}

std::vector<std::string> search_terms(std::string_view query) {
  std::vector<std::string> terms;
  for (std::string_view term : base::split_unicode_white(query)) terms.push_back(base::unicode_lower(term));
  return terms;
}

bool terms_match(const std::vector<std::string>& terms, std::string_view lowered_name,
                 std::string_view lowered_command) {
  // The query "git push" fails on the command "git status": "git" is found, but "push" is in
  // neither text.
  return std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
    return lowered_name.find(term) != std::string_view::npos || lowered_command.find(term) != std::string_view::npos;
  });
}

std::expected<SnippetDraft, SnippetDraftError> build_snippet_draft(std::string_view name, std::string_view command,
                                                                   std::optional<Id> category) {
  const std::string_view trimmed = base::trim_unicode_white(name);
  if (trimmed.empty()) return std::unexpected(SnippetDraftError::MissingName);
  std::string_view cleaned = base::trim_unicode_white(command, false, true);
  // With nothing but line breaks the search gives npos, and the minimum turns that into the full
  // length, since removing more than the size is undefined. "\n\n  ls" loses two characters and
  // keeps its indent.
  cleaned.remove_prefix(std::min(cleaned.find_first_not_of("\r\n"), cleaned.size()));
  if (base::trim_unicode_white(cleaned).empty()) return std::unexpected(SnippetDraftError::MissingCommand);
  SnippetDraft draft;
  // Taken as given; whether the category exists is not checked here.
  draft.category_id = category;
  draft.name = std::string(trimmed);
  draft.command = std::string(cleaned);
  return draft;
}

}  // namespace korvane::hosts

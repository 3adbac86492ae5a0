#pragma once

// The rules a snippet's texts follow: how siblings of one level are ordered, how the
// panel's search text matches a snippet, and what a typed name and command become.

#include <compare>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/data/store_ops.h"

namespace korvane::hosts {

// Names mapped to Unicode lower case compared bytewise, then the exact names, then ids.
// Callers compare sort orders first.
std::strong_ordering compare_name_then_id(std::string_view a_name, Id a_id, std::string_view b_name, Id b_id);
// The same with the lower-cased names already at hand (a list sorted many times).
std::strong_ordering compare_lowered_name_then_id(std::string_view a_lower, std::string_view a_name, Id a_id,
                                                  std::string_view b_lower, std::string_view b_name, Id b_id);

// The search text's terms, split at Unicode white space and lower-cased.
std::vector<std::string> search_terms(std::string_view query);
// Whether every term occurs in the lower-cased name or the lower-cased command (each term
// in either); no terms match everything.
bool terms_match(const std::vector<std::string>& terms, std::string_view lowered_name,
                 std::string_view lowered_command);

enum class SnippetDraftError : std::uint8_t { MissingName, MissingCommand };
// A draft with the name trimmed and the command cleaned: white space is taken off its end
// and line breaks off its start, but the first line's indent stays. The draft has no scope
// and does not run on click. The name is checked first.
std::expected<SnippetDraft, SnippetDraftError> build_snippet_draft(std::string_view name, std::string_view command,
                                                                   std::optional<Id> category);

}  // namespace korvane::hosts

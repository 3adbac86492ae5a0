#pragma once

// The assistant's user texts that are made without Qt: on the window's thread, on the
// assistant's thread or on a run's thread, in the interface language of that thread.

#include <string>
#include <string_view>

#include "assistant/provider.h"
#include "i18n/lookup.h"

namespace korvane::assistant {

// The text of `key`, placeholders filled; the key itself when no catalog holds it.
std::string assistant_text(std::string_view key, const i18n::Args& args = {});
// `base` with ".one" for a count of 1 where the language has that text, else ".other".
std::string assistant_count_text(std::string_view base, std::uint64_t count, const i18n::Args& args);

// The kind's text, with the detail in parentheses when there is one.
std::string describe_assistant_error(const ProviderError& error);
// A key the system keychain could not give: its top-level message only.
std::string assistant_key_error_text(std::string_view message);

// A failure that a call's run described in English (what the model reads, and what a
// stored result keeps), in the interface language: the runs' texts are catalog texts, so
// the English one found there is given again in this language, its values too where they
// are catalog texts of their own. A text no catalog gives stays as it is.
std::string failure_in_user_language(std::string_view english);

}  // namespace korvane::assistant

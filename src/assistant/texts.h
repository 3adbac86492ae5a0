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

}  // namespace korvane::assistant

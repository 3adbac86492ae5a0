#pragma once

// JSON from outside (a model's answer, a record read back from the database) is taken only
// when it nests no deeper than a bound. The library reads any depth, but copying, writing
// or comparing a value recurses once per level, and a value deep enough overflows the
// stack of whoever walks it next.
//
//   Json value = parse_json_within(text, kMaxAnswerJsonDepth);
//   if (value.is_discarded()) ...   // not JSON, or nested too deep

#include <cstddef>
#include <string_view>

#include "assistant/records.h"

namespace korvane::assistant {

// What a model's answer may nest: arguments of a call, the data of one event.
inline constexpr std::size_t kMaxAnswerJsonDepth = 100;
// The input a call gets when its arguments nest too deep to be read; the call is then
// refused with this text.
inline constexpr std::string_view kTooDeepArguments = "the arguments nest deeper than 100 levels";
// Stored records wrap the model's values a few levels deeper.
inline constexpr std::size_t kMaxStoredJsonDepth = 128;

// Whether the arrays and objects of `text` nest at most `limit` deep; brackets inside
// strings do not count. A text that is not JSON may pass: the parser refuses it then.
bool nests_within(std::string_view text, std::size_t limit);
// The value of `text`; discarded when it is not JSON or nests deeper than `limit`.
Json parse_json_within(std::string_view text, std::size_t limit);

}  // namespace korvane::assistant

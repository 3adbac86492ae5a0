#pragma once

#include <string>
#include <string_view>

namespace korvane::ssh {

// The text with every byte that is not part of a valid UTF-8 sequence replaced by
// U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace korvane::ssh

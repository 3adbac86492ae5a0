#pragma once

// Text read from a server (command output, the terminal's screen, file contents) goes to an
// outside model service; every token, password and private key recognisable in it is
// replaced by "[secret removed]" first. Linear in the text's length (no backtracking), so
// output of hundreds of kilobytes costs little. Safe to call from any thread.

#include <string>
#include <string_view>

namespace korvane::assistant {

inline constexpr std::string_view kSecretRemoved = "[secret removed]";

std::string redact_secrets(std::string_view text);

}  // namespace korvane::assistant

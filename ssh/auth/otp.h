#pragma once

// Time-based one-time codes and the recognition of keyboard-interactive questions
// that ask for one.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secure.h"

namespace korvane::ssh {

enum class OtpSecretError { Empty, Invalid };

using base::SecretBytes;

// Drops white space, "-" and "=", and upper-cases a to z.
base::SecretString normalize_otp_secret(std::string_view text);
std::expected<SecretBytes, OtpSecretError> decode_otp_secret(std::string_view text);
// The 6-digit code of RFC 6238 (HMAC-SHA1) for one 30-second counter.
base::SecretString totp_code(const SecretBytes& secret, std::uint64_t counter);

// Whether a text asks for a one-time code: the host's own prompt text when it has
// one, else the usual words.
bool is_otp_prompt(const std::optional<std::string>& prompt_to_match, std::string_view text);
std::vector<bool> classify_prompt(const std::optional<std::string>& prompt_to_match, std::string_view name,
                                  std::string_view instructions, const std::vector<std::string>& prompts);

// Whether the text, lower-cased, contains one of the usual one-time-code words.
bool mentions_otp_word(std::string_view text);

}  // namespace korvane::ssh

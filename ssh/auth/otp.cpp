/*
 * Turns base32 secret text into key bytes, computes six-digit codes from them, and decides which
 * keyboard-interactive questions want such a code. A secret is normalized and decoded before
 * totp_code can use it, and the caller supplies the time step, since nothing here reads a clock.
 * Recognition is separate: lower-cased text is searched for the host's own prompt or a fixed word
 * list.
 */
#include "ssh/auth/otp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

#include "base/unicode.h"

namespace korvane::ssh {
namespace {

// Searched for inside lower-cased text, so an entry with a capital letter could never match.
constexpr std::array<std::string_view, 15> kOtpWords = {
    "verification code", "verify code", "one-time",      "one time", "otp",    "mfa",      "2fa",     "two-factor",
    "two factor",        "passcode",    "authenticator", "验证码",   "动态码", "动态口令", "动态密码"};
constexpr std::array<std::string_view, 4> kPasswordWords = {"password", "passphrase", "密码", "口令"};

std::string lower(std::string_view text) {
  return base::unicode_lower(text);
}

std::string trim_white(std::string_view s, bool front, bool back) {
  return std::string(base::trim_unicode_white(s, front, back));
}

// The host's prompt text reduced to what is matched: trimmed, trailing colons
// (also full-width ones) dropped, trimmed again.
std::string match_text(const std::string& prompt) {
  std::string t = trim_white(prompt, true, true);
  for (;;) {
    if (!t.empty() && t.back() == ':') {
      t.pop_back();
    } else if (t.size() >= 3 && t.compare(t.size() - 3, 3, "\xEF\xBC\x9A") == 0) {
      t.resize(t.size() - 3);
    } else {
      break;
    }
  }
  return trim_white(t, false, true);
}

bool contains_any(const std::string& lowered, auto words) {
  for (auto w : words)
    if (lowered.find(w) != std::string::npos) return true;
  return false;
}

}  // namespace

base::SecretString normalize_otp_secret(std::string_view text) {
  base::SecretString out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    // Moves i past one character, the loop's only advance; start keeps its place so the original
    // bytes can be copied below.
    char32_t c = base::next_char_lossy(text, i);
    if (base::is_unicode_white_space(c) || c == '-' || c == '=') continue;
    if (c >= 'a' && c <= 'z') {
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

std::expected<SecretBytes, OtpSecretError> decode_otp_secret(std::string_view text) {
  base::SecretString norm = normalize_otp_secret(text);
  if (norm.empty()) return std::unexpected(OtpSecretError::Empty);
  SecretBytes out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : norm.view()) {
    std::uint32_t v;
    if (c >= 'A' && c <= 'Z') {
      v = static_cast<std::uint32_t>(c - 'A');
    } else if (c >= '2' && c <= '7') {
      v = static_cast<std::uint32_t>(c - '2' + 26);
    } else {
      bits = 0;
      return std::unexpected(OtpSecretError::Invalid);
    }
    // Fewer than eight bits wait between rounds, so at most 12 are in use and the mask drops only
    // bits already output. "GE" is 6 then 4: bits is 196 with count 10, 196 >> 2 gives byte 49
    // ('1'), and two bits stay.
    bits = ((bits << 5) | v) & 0xFFFF;
    count += 5;
    if (count >= 8) {
      out.push_back(static_cast<unsigned char>((bits >> (count - 8)) & 0xFF));
      count -= 8;
    }
  }
  bits = 0;
  // Bits short of a whole byte are dropped, so a lone "A" gives five bits, no key byte, and this
  // error.
  if (out.empty()) return std::unexpected(OtpSecretError::Invalid);
  return out;
}

base::SecretString totp_code(const SecretBytes& secret, std::uint64_t counter) {
  unsigned char message[8];
  for (int i = 7; i >= 0; --i) {
    message[i] = static_cast<unsigned char>(counter & 0xFF);
    counter >>= 8;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_len = 0;
  // HMAC itself hashes a key longer than the block size first.
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), message, sizeof message, digest, &digest_len);
  // The last of SHA-1's 20 bytes picks an offset from 0 to 15, so the four bytes read below end at
  // index 18 at most.
  const int offset = digest[19] & 0x0F;
  const std::uint32_t value =
      ((digest[offset] & 0x7Fu) << 24) | (digest[offset + 1] << 16) | (digest[offset + 2] << 8) | digest[offset + 3];
  char code[7];
  std::uint32_t n = value % 1000000;
  // Filled from the right so that leading zeros survive: 81804 becomes "081804".
  for (int i = 5; i >= 0; --i) {
    code[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  code[6] = 0;
  base::SecretString result(std::string_view(code, 6));
  base::secure_zero(code, sizeof code);
  base::secure_zero(digest, sizeof digest);
  return result;
}

bool mentions_otp_word(std::string_view text) {
  return contains_any(lower(text), kOtpWords);
}

bool is_otp_prompt(const std::optional<std::string>& prompt_to_match, std::string_view text) {
  const std::string lowered = lower(text);
  if (prompt_to_match) {
    std::string own = match_text(*prompt_to_match);
    // A configured prompt replaces the word list; one that is only colons and spaces reduces to
    // nothing and falls through to the list.
    if (!own.empty()) return lowered.find(lower(own)) != std::string::npos;
  }
  return contains_any(lowered, kOtpWords);
}

std::vector<bool> classify_prompt(const std::optional<std::string>& prompt_to_match, std::string_view name,
                                  std::string_view instructions, const std::vector<std::string>& prompts) {
  std::vector<bool> marks;
  marks.reserve(prompts.size());
  for (const auto& p : prompts) marks.push_back(is_otp_prompt(prompt_to_match, p));
  // A lone "Response:" says little, so the name or instructions may mark it. With several prompts
  // they could not tell which one is meant, and a password word rules them out: "Password:" under
  // "two-factor login" stays unmarked.
  if (prompts.size() == 1 && !marks[0] && !contains_any(lower(prompts[0]), kPasswordWords)) {
    marks[0] = is_otp_prompt(prompt_to_match, name) || is_otp_prompt(prompt_to_match, instructions);
  }
  return marks;
}

}  // namespace korvane::ssh

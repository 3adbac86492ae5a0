/*
 * Turns minisign key and signature texts into fixed-size structs and checks a signature with two
 * Ed25519 verifications. The decoders answer nullopt for a wrong length or prefix, but a
 * signature's algorithm and key id are stored as read and judged only in minisign_verifies.
 * first_verifying_key tries the keys in order with that same check.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>

#include "base/base64.h"
#include "base/unicode.h"

namespace korvane::update {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The exact size is what lets the callers copy from fixed offsets without further bounds checks.
std::optional<std::vector<unsigned char>> decode(std::string_view text, std::size_t size) {
  std::vector<unsigned char> bytes;
  if (!base::base64_decode(text, bytes) || bytes.size() != size) return std::nullopt;
  return bytes;
}

// A final newline adds no empty last line, while a blank line in the middle is kept as an empty
// one, so line positions hold.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

bool sodium_ready() {
  // sodium_init returns 1 when the library was already set up, so only a negative result is a
  // failure; the static runs it once here.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool ed25519_verifies(std::span<const unsigned char, 64> signature, std::span<const unsigned char> message,
                      const MinisignKey& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.key.data()) == 0;
}

}  // namespace

std::optional<MinisignKey> decode_minisign_key(std::string_view text) {
  const auto bytes = decode(base::trim_unicode_white(text), 42);
  if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
  MinisignKey key;
  std::copy_n(bytes->begin() + 2, 8, key.id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

std::optional<MinisignSignature> decode_minisign_signature(std::string_view text) {
  auto lines = lines_of(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) return std::nullopt;
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  const auto body = decode(base::trim_unicode_white(lines[1]), 74);
  const auto global = decode(base::trim_unicode_white(lines[3]), 64);
  if (!body || !global) return std::nullopt;
  MinisignSignature s;
  std::copy_n(body->begin(), 2, s.algorithm.begin());
  std::copy_n(body->begin() + 2, 8, s.key_id.begin());
  std::copy_n(body->begin() + 10, 64, s.signature.begin());
  // Kept byte for byte, apart from a "\r" at the line's end, because the global signature covers
  // these bytes.
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::ranges::copy(*global, s.global_signature.begin());
  return s;
}

bool minisign_verifies(const MinisignSignature& s, std::span<const unsigned char> data, const MinisignKey& key) {
  if (!sodium_ready()) return false;
  if (s.algorithm[0] != 'E' || s.algorithm[1] != 'D' || s.key_id != key.id) return false;
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  static_assert(crypto_generichash_BYTES_MAX == 64);
  if (crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0) != 0) return false;
  if (!ed25519_verifies(s.signature, hash, key)) return false;
  // The second message is the 64 signature bytes followed by the comment: a 20-byte comment makes
  // 84 bytes.
  std::vector<unsigned char> bound(s.signature.begin(), s.signature.end());
  bound.insert(bound.end(), s.trusted_comment.begin(), s.trusted_comment.end());
  return ed25519_verifies(s.global_signature, bound, key);
}

std::optional<std::size_t> first_verifying_key(const MinisignSignature& signature, std::span<const unsigned char> data,
                                               std::span<const MinisignKey> keys) {
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (minisign_verifies(signature, data, keys[i])) return i;
  return std::nullopt;
}

}  // namespace korvane::update

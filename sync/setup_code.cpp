/*
 * Makes and opens a text code that carries a sealed payload together with the key derivation
 * settings needed to open it with the password alone. The bytes are a header (magic, version,
 * three big-endian KDF numbers, salt, nonce), the sealed payload and a short checksum, all in
 * base64url behind a fixed prefix. `make_setup_code` and `parse_setup_code` must agree on that
 * layout byte for byte, because the header is also authenticated by the seal. `open_setup_code`
 * parses first, then derives the key and unseals.
 */
#include "sync/setup_code.h"

#include <sodium.h>

#include <algorithm>

#include "base/digest.h"
#include "base/try.h"
#include "base/unicode.h"
#include "sync/aead.h"
#include "sync/vault.h"

namespace korvane::sync {

namespace {

constexpr std::string_view kSetupCodeMagic = "QYNK";
constexpr std::uint8_t kSetupCodeVersion = 1;
constexpr std::size_t kCheckSize = 4;
// The length of a code whose payload is empty: the header, the seal's tag and the checksum.
constexpr std::size_t kShortestCode = kSetupCodeHeaderSize + kTagSize + kCheckSize;

SyncFormatError bad_code() {
  return SyncFormatError::plain(SyncErrorCase::bad_setup_code);
}

// Most significant byte first: 65536 is appended as 00 01 00 00.
void append_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Needs four bytes from `at` on and doesn't check for them; `parse_setup_code` tests the length
// first. The widening to 32 bits before the shift keeps a top byte of 0x80 or more out of a signed
// int's sign bit.
std::uint32_t be32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

base::Sha256 digest_of(std::span<const std::uint8_t> bytes) {
  return base::sha256({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// Lets a code survive line wraps and stray spaces from pasting. The limit counts only the kept
// bytes and is tested as they arrive, so a huge paste stops early; invalid UTF-8 is refused.
std::expected<std::string, SyncFormatError> without_white_space(std::string_view text) {
  std::string kept;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    const auto c = base::decode_utf8(text, at);
    if (!c) return std::unexpected(bad_code());
    if (base::is_unicode_white_space(*c)) continue;
    kept.append(text.substr(start, at - start));
    if (kept.size() > kSetupCodeMaxText) return std::unexpected(bad_code());
  }
  return kept;
}

std::expected<std::vector<std::uint8_t>, SyncFormatError> decode_base64url(std::string_view text) {
  // Four characters hold three bytes, and the 1 covers rounding: six characters get 5 bytes of
  // room for the 4 they decode to.
  std::vector<std::uint8_t> bytes(text.size() * 3 / 4 + 1);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium stops at the first character outside the alphabet and still
  // reports success, so the end must be compared with the end of the text.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected(bad_code());
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace

// HMAC-SHA256 of a fixed label under the password key. The code is thus sealed with a key of its
// own and not with the password key itself.
Key32 derive_setup_code_key(const Key32& password_key) {
  Key32 key;
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, password_key.data(), password_key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(kSetupCodeLabel.data()),
                                kSetupCodeLabel.size());
  crypto_auth_hmacsha256_final(&state, key.data());
  sodium_memzero(&state, sizeof state);
  return key;
}

std::expected<std::string, SyncFormatError> make_setup_code(SyncStore& store, const SyncKeyRing& ring,
                                                            std::span<const std::uint8_t> plain,
                                                            const SystemSource& source) {
  KORVANE_TRY(read, read_vault_file(store));
  KORVANE_TRY(kdf, vault_kdf_params(read.file));
  KORVANE_TRY(vault_id, decode_vault_id(read.file.vault_id));
  // The ring must belong to the vault now in the store, since the salt and KDF numbers written
  // into the code come from that vault's file.
  if (vault_id != ring.vault_id) return std::unexpected(SyncFormatError::plain(SyncErrorCase::vault_replaced));
  // Unwrapping serves only as proof that the ring's password key still opens this vault. Otherwise
  // the code would carry a salt and settings that don't lead to the key it was sealed with. The
  // opened keys are cleared at once.
  KORVANE_TRY(opened, unwrap_data_keys(read.file, vault_id, ring.password_key));
  if (!opened) return std::unexpected(SyncFormatError::plain(SyncErrorCase::needs_password));
  opened->clear();
  const Key32 key = derive_setup_code_key(ring.password_key);
  Nonce nonce{};
  // The sealing key is the same for every code made from one password key, so each code needs a
  // fresh nonce.
  KORVANE_TRY_VOID(source.fill_random(nonce));

  std::vector<std::uint8_t> code(kSetupCodeMagic.begin(), kSetupCodeMagic.end());
  code.push_back(kSetupCodeVersion);
  append_be32(code, kdf.params.memory_kib);
  append_be32(code, kdf.params.passes);
  append_be32(code, kdf.params.parallelism);
  code.insert(code.end(), kdf.salt.begin(), kdf.salt.end());
  code.insert(code.end(), nonce.begin(), nonce.end());
  base::SecretBytes sealed;
  // At this point `code` holds exactly the header, and it goes in as the associated data. Anything
  // appended before this call would have to be part of `parts.header` when opening.
  if (!aead_seal(key, nonce, code, plain, sealed))
    return std::unexpected(SyncFormatError::plain(SyncErrorCase::random));
  code.insert(code.end(), sealed.begin(), sealed.end());
  const base::Sha256 check = digest_of(code);
  code.insert(code.end(), check.begin(), check.begin() + kCheckSize);

  std::string text(kSetupCodePrefix);
  // The length sodium gives includes a terminating NUL, so 4 bytes need 7 characters; appending
  // through `c_str()` leaves the NUL out.
  const std::size_t encoded = sodium_base64_ENCODED_LEN(code.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  std::string base64(encoded, '\0');
  sodium_bin2base64(base64.data(), base64.size(), code.data(), code.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  text += base64.c_str();
  // The same limit that reading applies, so a code too long to be read back is never handed out.
  if (text.size() > kSetupCodeMaxText) return std::unexpected(bad_code());
  return text;
}

// Takes a code apart without needing the password. The checksum tells a mistyped code from a wrong
// password before the slow key derivation starts; it uses no key, so only the seal proves who made
// the code.
std::expected<SetupCodeParts, SyncFormatError> parse_setup_code(std::string_view text) {
  KORVANE_TRY(kept, without_white_space(text));
  if (!kept.starts_with(kSetupCodePrefix)) return std::unexpected(bad_code());
  KORVANE_TRY(bytes, decode_base64url(std::string_view(kept).substr(kSetupCodePrefix.size())));
  if (bytes.size() < 5 || !std::equal(kSetupCodeMagic.begin(), kSetupCodeMagic.end(), bytes.begin())) {
    return std::unexpected(bad_code());
  }
  // Tested before the length and the checksum, because a later version may have another layout and
  // should be reported as too new, not as damaged.
  if (bytes[4] >= 2) return std::unexpected(SyncFormatError::plain(SyncErrorCase::setup_code_too_new));
  if (bytes[4] == 0 || bytes.size() < kShortestCode) return std::unexpected(bad_code());
  const std::size_t body = bytes.size() - kCheckSize;
  const base::Sha256 check = digest_of(std::span(bytes).first(body));
  if (!std::equal(check.begin(), check.begin() + kCheckSize, bytes.begin() + body)) return std::unexpected(bad_code());
  SetupCodeParts parts;
  parts.params = {be32_at(bytes, 5), be32_at(bytes, 9), be32_at(bytes, 13)};
  // The numbers come from pasted text and set the cost of the derivation, so refused ones must not
  // get as far as `derive_password_key`.
  if (!check_kdf_params(parts.params)) return std::unexpected(bad_code());
  std::copy_n(bytes.begin(), kSetupCodeHeaderSize, parts.header.begin());
  // Offsets follow the order of writing: 4 magic bytes, 1 version byte and three 4-byte numbers
  // put the salt at 17, and its 16 bytes put the nonce at 33.
  std::copy_n(bytes.begin() + 17, parts.salt.size(), parts.salt.begin());
  std::copy_n(bytes.begin() + 33, parts.nonce.size(), parts.nonce.begin());
  parts.sealed.assign(bytes.begin() + kSetupCodeHeaderSize, bytes.begin() + static_cast<std::ptrdiff_t>(body));
  return parts;
}

std::expected<base::SecretBytes, SyncFormatError> open_setup_code(std::string_view text, std::string_view password) {
  KORVANE_TRY(parts, parse_setup_code(text));
  auto password_key = derive_password_key(password, parts.salt, parts.params);
  if (!password_key) return std::unexpected(bad_code());
  const Key32 key = derive_setup_code_key(*password_key);
  auto plain = aead_open(key, parts.nonce, parts.header, parts.sealed);
  // The checksum has already matched, so a seal that doesn't open is reported as a wrong password.
  if (!plain) return std::unexpected(SyncFormatError::plain(SyncErrorCase::setup_code_wrong_password));
  return std::move(*plain);
}

}  // namespace korvane::sync

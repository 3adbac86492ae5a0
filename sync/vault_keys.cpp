/*
 * Turns a password into the password key with Argon2id, and seals and opens data keys under that
 * key with XChaCha20-Poly1305. For an existing vault, the file's derivation entry is first checked
 * and decoded, the normalised password is hashed with it, and the resulting key is tried on each
 * wrapped entry. Wrapping and unwrapping both take their associated data from `key_wrap_aad`, so
 * an entry opens only for the vault id and generation it was sealed for.
 */
#include "sync/vault_keys.h"

#include <argon2.h>
#include <sodium.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <vector>

#include "base/try.h"
#include "sync/hex.h"

namespace korvane::sync {

namespace {

using Error = SyncFormatError;
using SecretUtf16 = std::vector<UChar, base::WipingAllocator<UChar>>;

// The password in form C, so that "é" typed as one character or as "e" and a combining
// accent gives one key; compatibility forms stay apart.
std::optional<base::SecretString> nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // UTF-16 never needs more units than UTF-8 has bytes, so this size always holds the text and its
  // terminator.
  SecretUtf16 utf16(text.size() + 1);
  int32_t length = 0;
  u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  // Bytes that are not valid UTF-8 end here; `derive_password_key` reports them as a password that
  // is not text.
  if (U_FAILURE(status)) return std::nullopt;
  const UNormalizer2* normalizer = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return std::nullopt;
  // Form C is rarely longer than its input, so the first try allows no growth. Some characters do
  // come apart, though: two U+0958 are 2 units and become 4, which overflows the 3 given here. The
  // call then returns the needed length, 4, and the second try has room for 5.
  SecretUtf16 composed(static_cast<std::size_t>(length) + 1);
  int32_t composed_length = unorm2_normalize(normalizer, utf16.data(), length, composed.data(),
                                             static_cast<int32_t>(composed.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // ICU functions do nothing when handed a failing status, so it must be cleared before the
    // second try.
    status = U_ZERO_ERROR;
    composed.assign(static_cast<std::size_t>(composed_length) + 1, 0);
    composed_length = unorm2_normalize(normalizer, utf16.data(), length, composed.data(),
                                       static_cast<int32_t>(composed.size()), &status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  base::SecretString out;
  // One UTF-16 unit gives at most 3 bytes of UTF-8, and a surrogate pair gives 4 for its two
  // units, so three per unit plus a terminator is enough.
  std::vector<char, base::WipingAllocator<char>> utf8(static_cast<std::size_t>(composed_length) * 3 + 1);
  int32_t utf8_length = 0;
  u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &utf8_length, composed.data(), composed_length, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.append(std::string_view(utf8.data(), static_cast<std::size_t>(utf8_length)));
  return out;
}

// Refuses any other length instead of cutting or padding: for N = 16 the text must decode to
// exactly 16 bytes, which is 32 hex digits.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> hex_exactly(std::string_view text) {
  const auto bytes = hex_decode(text);
  if (!bytes || bytes->size() != N) return std::nullopt;
  std::array<std::uint8_t, N> out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

// Most significant byte first on every machine, so that the associated data agrees between
// devices: 258 is stored as 0, 0, 1, 2.
void store_u32_be(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

// Applied to costs read from a file and to those a caller chose, before Argon2 runs, so a file
// cannot ask for more than 256 MiB or 10 passes.
std::expected<KdfParams, SyncFormatError> check_kdf_params(const KdfParams& params) {
  if (params.memory_kib > 262144 || params.passes < 1 || params.passes > 10 || params.parallelism < 1 ||
      params.parallelism > 4) {
    return std::unexpected(SyncFormatError::bad_vault("key derivation out of bounds"));
  }
  // Argon2 needs at least 8 KiB for each lane: parallelism 4 asks for 32. The upper bound on
  // parallelism is checked first, which keeps this product small.
  if (params.memory_kib < 8 * params.parallelism)
    return std::unexpected(SyncFormatError::bad_vault("memory cost is too small"));
  return params;
}

std::expected<VaultKdf, SyncFormatError> vault_kdf_params(const VaultFile& file) {
  // `derive_password_key` knows only this variant and version (19 in the file). Hashing under
  // another name would give a different key and look like a wrong password.
  if (file.kdf.algorithm != "argon2id" || file.kdf.version != ARGON2_VERSION_13) {
    return std::unexpected(SyncFormatError::bad_vault("unknown key derivation"));
  }
  const auto salt = hex_exactly<16>(file.kdf.salt);
  if (!salt) return std::unexpected(SyncFormatError::bad_vault("bad salt"));
  KORVANE_TRY(params, check_kdf_params({file.kdf.memory_kib, file.kdf.passes, file.kdf.parallelism}));
  return VaultKdf{params, *salt};
}

std::expected<Key32, SyncFormatError> derive_password_key(std::string_view password, const Salt& salt,
                                                          const KdfParams& params) {
  // Checked here as well, since `create_vault` and `change_vault_password` pass their caller's
  // costs without going through `vault_kdf_params`.
  KORVANE_TRY(checked, check_kdf_params(params));
  const auto normal = nfc(password);
  if (!normal) return std::unexpected(SyncFormatError::bad_vault("the password is not text"));
  Key32 key;
  // Argon2 takes passes before memory, while `KdfParams` is filled with memory first; swapping the
  // two would still compile.
  const int result = argon2id_hash_raw(checked.passes, checked.memory_kib, checked.parallelism, normal->data(),
                                       normal->size(), salt.data(), salt.size(), key.data(), key.size());
  if (result == ARGON2_MEMORY_ALLOCATION_ERROR) return std::unexpected(SyncFormatError::bad_vault("out of memory"));
  if (result != ARGON2_OK) return std::unexpected(SyncFormatError::bad_vault(argon2_error_message(result)));
  return key;
}

KdfFile new_kdf_file(const KdfParams& params, const Salt& salt) {
  return KdfFile{"argon2id",         ARGON2_VERSION_13, params.memory_kib, params.passes,
                 params.parallelism, hex_encode(salt),  Json::object()};
}

std::expected<VaultId, SyncFormatError> decode_vault_id(std::string_view text) {
  const auto id = hex_exactly<16>(text);
  if (!id) return std::unexpected(SyncFormatError::bad_vault("bad vault id"));
  return *id;
}

// The layout is the label from byte 0, the vault id in bytes 16 to 31 and the generation in 32 to
// 35. It is part of the stored format: any change here stops existing entries from opening.
std::array<std::uint8_t, 36> key_wrap_aad(const VaultId& vault_id, std::uint32_t generation) {
  std::array<std::uint8_t, 36> aad{};
  std::copy(kKeyWrapLabel.begin(), kKeyWrapLabel.end(), aad.begin());
  std::copy(vault_id.begin(), vault_id.end(), aad.begin() + 16);
  store_u32_be(aad.data() + 32, generation);
  return aad;
}

std::expected<WrappedKey, SyncFormatError> wrap_data_key(const Key32& password_key, const VaultId& vault_id,
                                                         std::uint32_t generation, const Key32& data_key,
                                                         const SystemSource& source) {
  std::array<std::uint8_t, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> nonce{};
  // A new nonce for each wrap, because one password key seals every generation and a nonce must
  // not repeat under the same key.
  KORVANE_TRY_VOID(source.fill_random(nonce));
  const auto aad = key_wrap_aad(vault_id, generation);
  // 32 bytes of key and a 16-byte tag: 48 bytes, or 96 hex digits in the file.
  std::array<std::uint8_t, 32 + crypto_aead_xchacha20poly1305_ietf_ABYTES> sealed{};
  unsigned long long sealed_length = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), &sealed_length, data_key.data(), data_key.size(),
                                                 aad.data(), aad.size(), nullptr, nonce.data(),
                                                 password_key.data()) != 0) {
    return std::unexpected(SyncFormatError::bad_vault("cannot wrap a key"));
  }
  return WrappedKey{generation, hex_encode(nonce), hex_encode(sealed), Json::object()};
}

// Has three outcomes: the opened keys, an empty optional when the password key does not fit, and
// an error when the file is damaged. Callers turn the empty one into `wrong_password` or
// `needs_password`. Hex that does not decode is an error even in the first entry.
std::expected<std::optional<DataKeys>, SyncFormatError> unwrap_data_keys(const VaultFile& file, const VaultId& vault_id,
                                                                         const Key32& password_key) {
  DataKeys keys;
  for (const WrappedKey& entry : file.keys) {
    const auto nonce = hex_exactly<crypto_aead_xchacha20poly1305_ietf_NPUBBYTES>(entry.nonce);
    if (!nonce) return std::unexpected(SyncFormatError::bad_vault("bad nonce"));
    const auto wrapped = hex_decode(entry.wrapped);
    if (!wrapped) return std::unexpected(SyncFormatError::bad_vault("bad key"));
    const auto aad = key_wrap_aad(vault_id, entry.generation);
    base::SecretBytes opened(wrapped->size());
    unsigned long long opened_length = 0;
    // The length is tested first, so that text shorter than a tag counts as not opening and never
    // reaches the decryption.
    const bool opens = wrapped->size() >= crypto_aead_xchacha20poly1305_ietf_ABYTES &&
                       crypto_aead_xchacha20poly1305_ietf_decrypt(opened.data(), &opened_length, nullptr,
                                                                  wrapped->data(), wrapped->size(), aad.data(),
                                                                  aad.size(), nonce->data(), password_key.data()) == 0;
    if (!opens) {
      // The first entry stands for the password. If it opened and a later one does not, the key
      // was right and the file is at fault.
      if (&entry == &file.keys.front()) return std::optional<DataKeys>{};
      return std::unexpected(SyncFormatError::bad_vault("a key does not open"));
    }
    if (opened_length != 32) return std::unexpected(SyncFormatError::bad_vault("bad key length"));
    // A generation listed twice keeps the later entry's key.
    keys.insert_or_assign(entry.generation, Key32(std::span<const std::uint8_t, 32>(opened.data(), 32)));
  }
  // Guarantees callers that the current generation has a key: entries 1 and 2 with current 3 are
  // refused.
  if (!keys.contains(file.current)) return std::unexpected(SyncFormatError::bad_vault("no current key"));
  return std::optional<DataKeys>{std::move(keys)};
}

}  // namespace korvane::sync

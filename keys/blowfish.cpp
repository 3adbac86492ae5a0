/*
 * Derives key bytes from a passphrase and salt by running a deliberately slow Blowfish key
 * schedule over SHA-512 digests. The derivation makes 32-byte blocks; each comes from one or more
 * bcrypt hashes XORed together and is spread across the output rather than copied in one run.
 * Every hash builds its own cipher state, so nothing carries over between hashes except the
 * digests passed in.
 */
#include "keys/blowfish.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/secure.h"

namespace korvane::keys {
namespace {

// Reads four bytes big-endian and wraps at the end of the data; `at` carries the position to the
// next call. The 3 bytes A B C give ABCA, then BCAB. `len` must not be 0, since a byte is read
// regardless.
std::uint32_t stream_word(const std::uint8_t* data, std::size_t len, std::size_t& at) {
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= len) at = 0;
    word = (word << 8) | data[at++];
  }
  return word;
}

constexpr std::size_t kHashWords = 8;
constexpr std::size_t kHashSize = kHashWords * 4;

void bcrypt_hash(const std::uint8_t* sha2pass, const std::uint8_t* sha2salt, std::uint8_t* out) {
  static const char kCiphertext[] = "OxychromaticBlowfishSwatDynamite";
  Blowfish state;
  state.expand(sha2salt, SHA512_DIGEST_LENGTH, sha2pass, SHA512_DIGEST_LENGTH);
  for (int i = 0; i < 64; ++i) {
    state.expand0(sha2salt, SHA512_DIGEST_LENGTH);
    state.expand0(sha2pass, SHA512_DIGEST_LENGTH);
  }
  std::uint32_t cdata[kHashWords];
  std::size_t at = 0;
  // Exactly 32 characters are read, so the literal's terminating NUL stays out of the block.
  for (auto& word : cdata) word = stream_word(reinterpret_cast<const std::uint8_t*>(kCiphertext), kHashSize, at);
  for (int i = 0; i < 64; ++i)
    for (std::size_t b = 0; b < kHashWords; b += 2) state.encipher(cdata[b], cdata[b + 1]);
  // Words were loaded big-endian but are written out little-endian; bcrypt_pbkdf's output depends
  // on this order.
  for (std::size_t i = 0; i < kHashWords; ++i) {
    out[4 * i + 3] = static_cast<std::uint8_t>(cdata[i] >> 24);
    out[4 * i + 2] = static_cast<std::uint8_t>(cdata[i] >> 16);
    out[4 * i + 1] = static_cast<std::uint8_t>(cdata[i] >> 8);
    out[4 * i + 0] = static_cast<std::uint8_t>(cdata[i]);
  }
  base::secure_zero(cdata, sizeof cdata);
}

}  // namespace

// Expansion mixes into the current state and never resets it, so a new key needs a new object.
Blowfish::Blowfish() {
  std::memcpy(p, kBlowfishInitialP, sizeof p);
  std::memcpy(s, kBlowfishInitialS, sizeof s);
}

Blowfish::~Blowfish() {
  base::secure_zero(p, sizeof p);
  base::secure_zero(s, sizeof s);
}

void Blowfish::encipher(std::uint32_t& left, std::uint32_t& right) const {
  auto f = [this](std::uint32_t x) {
    return ((s[0][x >> 24] + s[1][(x >> 16) & 0xff]) ^ s[2][(x >> 8) & 0xff]) + s[3][x & 0xff];
  };
  std::uint32_t l = left ^ p[0];
  std::uint32_t r = right;
  // Two rounds per pass with the halves' roles alternating, which saves a swap; the crossed
  // assignment after the loop finishes the job.
  for (int i = 1; i <= 16; i += 2) {
    r ^= f(l) ^ p[i];
    l ^= f(r) ^ p[i + 1];
  }
  left = r ^ p[17];
  right = l;
}

void Blowfish::expand0(const std::uint8_t* key, std::size_t key_len) {
  expand(nullptr, 0, key, key_len);
}

// Key words go into P first, then l and r chain through 9 blocks for P and 512 for S. Each block
// is enciphered with the entries already replaced, so the order of filling is part of the result.
// The salt position runs on from P into S.
void Blowfish::expand(const std::uint8_t* salt, std::size_t salt_len, const std::uint8_t* key, std::size_t key_len) {
  std::size_t at = 0;
  for (auto& word : p) word ^= stream_word(key, key_len, at);
  at = 0;
  std::uint32_t l = 0, r = 0;
  auto next = [&](std::uint32_t* a, std::uint32_t* b) {
    if (salt_len) {
      l ^= stream_word(salt, salt_len, at);
      r ^= stream_word(salt, salt_len, at);
    }
    encipher(l, r);
    *a = l;
    *b = r;
  };
  for (int i = 0; i < 18; i += 2) next(&p[i], &p[i + 1]);
  for (auto& box : s)
    for (int k = 0; k < 256; k += 2) next(&box[k], &box[k + 1]);
}

bool bcrypt_pbkdf(const char* pass, std::size_t pass_len, const std::uint8_t* salt, std::size_t salt_len,
                  std::uint8_t* key, std::size_t key_len, unsigned rounds) {
  // A refusal comes before anything is written to `key`. The 1024-byte ceiling keeps the stride at
  // 32 or less.
  if (rounds < 1 || pass_len == 0 || salt_len == 0 || key_len == 0 || key_len > kHashSize * kHashSize ||
      salt_len > (1u << 20))
    return false;
  std::uint8_t sha2pass[SHA512_DIGEST_LENGTH], sha2salt[SHA512_DIGEST_LENGTH];
  std::uint8_t out[kHashSize], tmp[kHashSize];
  // For 70 bytes, stride is 3 and amount 24: block 1 fills 0, 3, ... 69, block 2 fills 1, 4, ...
  // 67 and block 3 fills 2, 5, ... 68.
  std::size_t stride = (key_len + kHashSize - 1) / kHashSize;
  std::size_t amount = (key_len + stride - 1) / stride;
  std::size_t remaining = key_len;
  SHA512(reinterpret_cast<const std::uint8_t*>(pass), pass_len, sha2pass);
  for (std::uint32_t count = 1; remaining > 0; ++count) {
    std::uint8_t count_be[4] = {static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                                static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
    std::vector<std::uint8_t> salted(salt, salt + salt_len);
    salted.insert(salted.end(), count_be, count_be + 4);
    SHA512(salted.data(), salted.size(), sha2salt);
    bcrypt_hash(sha2pass, sha2salt, tmp);
    std::memcpy(out, tmp, sizeof out);
    for (unsigned round = 1; round < rounds; ++round) {
      // Later rounds salt with the previous hash, not with the running XOR, hence the separate
      // `tmp` and `out`.
      SHA512(tmp, sizeof tmp, sha2salt);
      bcrypt_hash(sha2pass, sha2salt, tmp);
      for (std::size_t j = 0; j < sizeof out; ++j) out[j] ^= tmp[j];
    }
    amount = std::min(amount, remaining);
    std::size_t i = 0;
    for (; i < amount; ++i) {
      std::size_t dest = i * stride + (count - 1);
      if (dest >= key_len) break;
      key[dest] = out[i];
    }
    // Subtracts what was really written: in the 70-byte case block 2 stops at 23 bytes, because
    // its next place would be 70.
    remaining -= i;
  }
  base::secure_zero(sha2pass, sizeof sha2pass);
  base::secure_zero(sha2salt, sizeof sha2salt);
  base::secure_zero(out, sizeof out);
  base::secure_zero(tmp, sizeof tmp);
  return true;
}

}  // namespace korvane::keys

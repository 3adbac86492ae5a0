#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::keys {

extern const std::uint32_t kBlowfishInitialP[18];
extern const std::uint32_t kBlowfishInitialS[4][256];

// Blowfish with the "expensive" key schedule that bcrypt uses.
struct Blowfish {
  std::uint32_t p[18];
  std::uint32_t s[4][256];

  Blowfish();
  ~Blowfish();
  void encipher(std::uint32_t& left, std::uint32_t& right) const;
  // The standard key schedule: the key cycled into P, then P and S re-encrypted.
  void expand0(const std::uint8_t* key, std::size_t key_len);
  // bcrypt's salted variant: salt words are mixed into each block before encryption.
  void expand(const std::uint8_t* salt, std::size_t salt_len, const std::uint8_t* key, std::size_t key_len);
};

// bcrypt_pbkdf as OpenSSH uses it to derive a key file's cipher key and IV.
// False for an empty passphrase, salt or output, or zero rounds.
bool bcrypt_pbkdf(const char* pass, std::size_t pass_len, const std::uint8_t* salt, std::size_t salt_len,
                  std::uint8_t* key, std::size_t key_len, unsigned rounds);

}  // namespace korvane::keys

/*
 * Checks password key derivation, the bounds on its costs, the reading of a vault's derivation
 * settings, and the sealing and opening of data keys. Derivation and sealing are held to fixed hex
 * outputs, so a changed label, layout or algorithm fails here even while wrapping and unwrapping
 * still agree with each other. The WrapTest fixture seals keys into a VaultFile in memory; its
 * tests then alter a field or two and open the file again.
 */
#include "sync/vault_keys.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include "sync/hex.h"
#include "sync/testing/test_source.h"

namespace korvane::sync {
namespace {

constexpr KdfParams kQuick{64, 1, 1};

// The text must be at most 16 bytes, the size of a salt; a shorter one leaves zero bytes at the
// end.
Salt salt_of(std::string_view text) {
  Salt salt{};
  std::copy(text.begin(), text.end(), salt.begin());
  return salt;
}

std::string hex_of(const Key32& key) {
  return hex_encode(key.bytes);
}

Key32 key_of(std::uint8_t fill) {
  Key32 key;
  key.bytes.fill(fill);
  return key;
}

TEST(VaultKeysTest, PasswordKeysAgreeWithTheReferenceArgon2) {
  const Salt salt = salt_of("0123456789abcdef");
  // Four lanes, as computed by the reference command-line tool.
  const auto four = derive_password_key("correct horse", salt, {64, 2, 4});
  ASSERT_TRUE(four);
  EXPECT_EQ(hex_of(*four), "f2b380b7a821d51ecf7acf154966c808ebd0a33a4e6019bb927c58e55a43c6ab");
  // One lane, beside libsodium's own Argon2id.
  const auto one = derive_password_key("correct horse", salt, {64, 3, 1});
  ASSERT_TRUE(one);
  EXPECT_EQ(hex_of(*one), "5de797640c71ce5e1dbe17ed17ba7d249adbc20db030460e84bd4c325101844e");
  // sodium_init gives 1 when the library is already set up, so only a negative result is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  Key32 sodium;
  // libsodium takes the memory cost in bytes, hence 64 * 1024 for 64 KiB; 13 is the length of the
  // password and 3 the passes. Its Argon2id runs a single lane, so the four-lane key above has
  // only the fixed value to compare with.
  ASSERT_EQ(crypto_pwhash(sodium.data(), sodium.size(), "correct horse", 13, salt.data(), 3, 64 * 1024,
                          crypto_pwhash_ALG_ARGON2ID13),
            0);
  EXPECT_EQ(*one, sodium);
}

TEST(VaultKeysTest, PasswordsAreComparedInCanonicalForm) {
  const Salt salt = salt_of("saltsaltsaltsalt");
  // U+00E9 and e followed by U+0301 are different bytes but the same text in form C, so both
  // spellings must give one key.
  const auto composed = derive_password_key("caf\u00e9", salt, kQuick);
  const auto decomposed = derive_password_key("cafe\u0301", salt, kQuick);
  ASSERT_TRUE(composed && decomposed);
  EXPECT_EQ(*composed, *decomposed);
  // Form C leaves the ligature U+FB01 alone. A compatibility form would turn it into the letters
  // fi and make two passwords equal.
  const auto ligature = derive_password_key("\ufb01", salt, kQuick);
  const auto letters = derive_password_key("fi", salt, kQuick);
  ASSERT_TRUE(ligature && letters);
  EXPECT_NE(*ligature, *letters);
}

TEST(VaultKeysTest, CostsOutOfBoundsAreRefused) {
  const auto out_of_bounds = SyncFormatError::with_reason(SyncErrorCase::bad_vault, "key derivation out of bounds");
  const auto too_small = SyncFormatError::with_reason(SyncErrorCase::bad_vault, "memory cost is too small");
  // Each set breaks one bound: 262145 KiB is one over 256 MiB, 0 and 11 passes lie around 1 to 10,
  // and 0 and 5 lanes around 1 to 4.
  for (KdfParams params : {KdfParams{262145, 3, 1}, KdfParams{65536, 0, 1}, KdfParams{65536, 11, 1},
                           KdfParams{65536, 3, 0}, KdfParams{65536, 3, 5}}) {
    EXPECT_EQ(check_kdf_params(params).error(), out_of_bounds) << params.memory_kib << " " << params.passes;
  }
  // Four lanes need 4 * 8 = 32 KiB, so 16 is refused here and 32 accepted below.
  EXPECT_EQ(check_kdf_params({16, 1, 4}).error(), too_small);
  EXPECT_EQ(check_kdf_params({7, 1, 1}).error(), too_small);
  EXPECT_TRUE(check_kdf_params({32, 1, 4}));
  EXPECT_TRUE(check_kdf_params({262144, 10, 4}));
}

TEST(VaultKeysTest, TheVaultsKdfIsCheckedBeforeUse) {
  VaultFile file;
  file.kdf = new_kdf_file({65536, 3, 1}, salt_of("saltsaltsaltsalt"));
  const auto kdf = vault_kdf_params(file);
  ASSERT_TRUE(kdf);
  EXPECT_EQ(kdf->params, (KdfParams{65536, 3, 1}));
  EXPECT_EQ(kdf->salt, salt_of("saltsaltsaltsalt"));
  auto reason = [&](auto change) {
    VaultFile changed = file;
    change(changed.kdf);
    return vault_kdf_params(changed).error().reason;
  };
  EXPECT_EQ(reason([](KdfFile& k) { k.algorithm = "Argon2id"; }), "unknown key derivation");
  EXPECT_EQ(reason([](KdfFile& k) { k.version = 16; }), "unknown key derivation");
  EXPECT_EQ(reason([](KdfFile& k) { k.salt.pop_back(), k.salt.pop_back(); }), "bad salt");
  EXPECT_EQ(reason([](KdfFile& k) { k.salt += "00"; }), "bad salt");
  // The eight digits spell the same four bytes as before, but with a capital C: the salt's hex
  // must be in lower case.
  EXPECT_EQ(reason([](KdfFile& k) { k.salt = "73616C74" + k.salt.substr(8); }), "bad salt");
  EXPECT_EQ(reason([](KdfFile& k) { k.passes = 0; }), "key derivation out of bounds");
  EXPECT_EQ(decode_vault_id("00").error().reason, "bad vault id");
}

class WrapTest : public ::testing::Test {
 protected:
  VaultFile vault_with(std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> keys, std::uint32_t current) {
    VaultFile file;
    file.current = current;
    for (auto [generation, fill] : keys) {
      file.keys.push_back(*wrap_data_key(password_, id_, generation, key_of(fill), source_));
    }
    return file;
  }
  Key32 password_ = key_of(0x70);
  VaultId id_ = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  testing::CountingSource source_;
};

// The label and the layout of the associated data are shared by every device; the bytes
// were computed apart from this library (HChaCha20 and ChaCha20-Poly1305 by hand).
TEST_F(WrapTest, AWrappedKeyIsFrozen) {
  // The counting source is fresh in each test, so the 24 nonce bytes run from 00 to 17 in hex. The
  // sealed text is 48 bytes, 32 of key and 16 of tag.
  const auto wrapped = wrap_data_key(password_, id_, 7, key_of(0x42), source_);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->nonce, "000102030405060708090a0b0c0d0e0f1011121314151617");
  EXPECT_EQ(wrapped->wrapped,
            "cfe9cbc3952f399240b3a418f151acbc84d0fba195fd8c0d0de647ad2255bb650a42430d5f290b697b3345e971db14b4");
}

TEST_F(WrapTest, KeysOpenOnlyInTheirVaultUnderTheirGeneration) {
  const VaultFile file = vault_with({{1, 0x01}, {2, 0x02}}, 2);
  const auto opened = unwrap_data_keys(file, id_, password_);
  ASSERT_TRUE(opened && *opened);
  EXPECT_EQ((*opened)->at(1), key_of(0x01));
  EXPECT_EQ((*opened)->at(2), key_of(0x02));

  EXPECT_FALSE(*unwrap_data_keys(file, id_, key_of(0x71)));  // another password key
  VaultId other = id_;
  other[0] ^= 1;
  EXPECT_FALSE(*unwrap_data_keys(file, other, password_));  // copied to another vault
  VaultFile renumbered = file;
  renumbered.keys[0].generation = 3;
  // The current generation moves along with the key, so the failure comes from the generation in
  // the associated data and not from a missing current key.
  renumbered.current = 3;
  EXPECT_FALSE(*unwrap_data_keys(renumbered, id_, password_));

  auto reason = [&](auto change) {
    VaultFile changed = file;
    change(changed);
    return unwrap_data_keys(changed, id_, password_).error().reason;
  };
  // The first key still opens, which proves the password key, so damage to the second is an error.
  EXPECT_EQ(reason([](VaultFile& f) { f.keys[1].wrapped[0] ^= 1; }), "a key does not open");
  EXPECT_EQ(reason([](VaultFile& f) { f.current = 3; }), "no current key");
  // Malformed text is an error even in the first key, unlike a well-formed first key that does not
  // open. The nonce grows to 25 bytes, and the sealed key to an odd number of digits.
  EXPECT_EQ(reason([](VaultFile& f) { f.keys[0].nonce += "00"; }), "bad nonce");
  EXPECT_EQ(reason([](VaultFile& f) { f.keys[0].wrapped += "0"; }), "bad key");
}

TEST_F(WrapTest, TwoWrapsOfOneKeyDifferAndBothOpen) {
  // One key sealed twice gets two nonces. The repeated generation is accepted, and both entries
  // fill one place in the map.
  const VaultFile file = vault_with({{1, 0x05}, {1, 0x05}}, 1);
  EXPECT_NE(file.keys[0].wrapped, file.keys[1].wrapped);
  const auto opened = unwrap_data_keys(file, id_, password_);
  ASSERT_TRUE(opened && *opened);
  EXPECT_EQ((*opened)->at(1), key_of(0x05));
  EXPECT_EQ(wrap_data_key(password_, id_, 1, key_of(1), testing::FailingSource()).error().code, SyncErrorCase::random);
}

}  // namespace
}  // namespace korvane::sync

#include "keys/testing/key_inputs.h"

#include <argon2.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace korvane::keys::testing {

std::string putty_file(const PrivateKey& key, int version, const std::string& passphrase, const std::string& comment) {
  std::string algorithm(key_type_name(key.type()));
  std::string pub = public_key_of(key).blob;
  WireWriter priv;
  if (key.type() == KeyType::Rsa) {
    for (const char* name : {OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2,
                             OSSL_PKEY_PARAM_RSA_COEFFICIENT1}) {
      BIGNUM* bn = nullptr;
      EVP_PKEY_get_bn_param(key.pkey(), name, &bn);
      std::string b(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
      BN_bn2bin(bn, reinterpret_cast<unsigned char*>(b.data()));
      BN_free(bn);
      priv.mpint(b);
    }
  } else {
    unsigned char seed[32];
    std::size_t len = sizeof seed;
    EVP_PKEY_get_raw_private_key(key.pkey(), seed, &len);
    priv.string(std::string_view(reinterpret_cast<char*>(seed), len));
  }
  bool encrypted = !passphrase.empty();
  std::string encryption = encrypted ? "aes256-cbc" : "none";
  SecretBytes plain = priv.bytes();
  if (encrypted) {
    unsigned char pad[16];
    RAND_bytes(pad, sizeof pad);
    while (plain.size() % 16) plain.push_back(pad[plain.size() % 16]);
  }
  std::string kdf_lines;
  std::vector<std::uint8_t> cipher_key, iv(16, 0), mac_key;
  if (version == 2) {
    if (encrypted) {
      for (std::uint8_t c = 0; c < 2; ++c) {
        std::string in = std::string("\0\0\0", 3) + static_cast<char>(c) + passphrase;
        unsigned char h[20];
        SHA1(reinterpret_cast<const unsigned char*>(in.data()), in.size(), h);
        cipher_key.insert(cipher_key.end(), h, h + 20);
      }
      cipher_key.resize(32);
    }
    std::string in = "putty-private-key-file-mac-key" + passphrase;
    mac_key.resize(20);
    SHA1(reinterpret_cast<const unsigned char*>(in.data()), in.size(), mac_key.data());
  } else if (encrypted) {
    std::uint8_t salt[16];
    RAND_bytes(salt, sizeof salt);
    std::uint8_t out[80];
    argon2_hash(2, 1024, 1, passphrase.data(), passphrase.size(), salt, sizeof salt, out, sizeof out, nullptr, 0,
                Argon2_id, ARGON2_VERSION_13);
    cipher_key.assign(out, out + 32);
    iv.assign(out + 32, out + 48);
    mac_key.assign(out + 48, out + 80);
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", salt[i]);
    kdf_lines =
        "Key-Derivation: Argon2id\nArgon2-Memory: 1024\nArgon2-Passes: 2\nArgon2-Parallelism: 1\nArgon2-Salt: " +
        std::string(hex) + "\n";
  }
  WireWriter mac_data;
  mac_data.string(algorithm);
  mac_data.string(encryption);
  mac_data.string(comment);
  mac_data.string(pub);
  mac_data.string(as_view(plain));
  unsigned char mac[64];
  unsigned mac_len = 0;
  static const unsigned char empty = 0;
  HMAC(version == 2 ? EVP_sha1() : EVP_sha256(), mac_key.empty() ? &empty : mac_key.data(),
       static_cast<int>(mac_key.size()), mac_data.bytes().data(), mac_data.bytes().size(), mac, &mac_len);
  if (encrypted) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, cipher_key.data(), iv.data());
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, plain.data(), &len, plain.data(), static_cast<int>(plain.size()));
    EVP_CIPHER_CTX_free(ctx);
  }
  auto lines = [](const std::string& b64) {
    std::string out;
    int count = 0;
    for (std::size_t i = 0; i < b64.size(); i += 64, ++count) out += b64.substr(i, 64) + "\n";
    return std::pair<int, std::string>(count, out);
  };
  auto [pub_count, pub_lines] = lines(base64_encode(pub));
  auto [priv_count, priv_lines] = lines(base64_encode(as_view(plain)));
  std::string mac_hex;
  for (unsigned i = 0; i < mac_len; ++i) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", mac[i]);
    mac_hex += h;
  }
  return "PuTTY-User-Key-File-" + std::to_string(version) + ": " + algorithm + "\nEncryption: " + encryption +
         "\nComment: " + comment + "\nPublic-Lines: " + std::to_string(pub_count) + "\n" + pub_lines + kdf_lines +
         "Private-Lines: " + std::to_string(priv_count) + "\n" + priv_lines + "Private-MAC: " + mac_hex + "\n";
}

std::string with_bcrypt_rounds(std::string_view openssh_text, std::uint32_t rounds) {
  constexpr std::string_view kBegin = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  constexpr std::string_view kEnd = "-----END OPENSSH PRIVATE KEY-----";
  auto body = openssh_text.substr(kBegin.size(), openssh_text.find(kEnd) - kBegin.size());
  auto bytes = base64_decode(body);
  if (!bytes) return {};
  // "openssh-key-v1\0", then the cipher and kdf names, then the kdf options: the salt
  // and the round count.
  WireReader r(bytes->data() + 15, bytes->size() - 15);
  auto cipher = r.string(), kdf = r.string();
  auto options_at = 15 + 4 + cipher->size() + 4 + kdf->size();
  auto salt_length = (*bytes)[options_at + 7];
  auto rounds_at = options_at + 4 + 4 + salt_length;
  for (int i = 0; i < 4; ++i) (*bytes)[rounds_at + i] = static_cast<std::uint8_t>(rounds >> (24 - 8 * i));
  std::string b64 = base64_encode(as_view(*bytes));
  std::string out(kBegin);
  for (std::size_t i = 0; i < b64.size(); i += 70) out += b64.substr(i, 70) + "\n";
  return out + std::string(kEnd) + "\n";
}

}  // namespace korvane::keys::testing

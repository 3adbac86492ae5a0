#include "keys/openssh_format.h"

#include <libssh/libssh.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cstring>

#include "keys/blowfish.h"

namespace korvane::keys {
namespace {

constexpr std::string_view kBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kMagic{"openssh-key-v1\0", 15};
constexpr unsigned kRounds = 16;

std::optional<SecretBytes> container_bytes(std::string_view text) {
  auto begin = text.find(kBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  auto body_start = begin + kBegin.size();
  auto end = text.find(kEnd, body_start);
  if (end == std::string_view::npos) return std::nullopt;
  auto bytes = base64_decode(text.substr(body_start, end - body_start));
  if (!bytes || bytes->size() < kMagic.size() || std::memcmp(bytes->data(), kMagic.data(), kMagic.size()) != 0)
    return std::nullopt;
  return bytes;
}

struct Container {
  std::string_view cipher, kdf, kdf_options, public_blob, private_section;
};

std::optional<Container> split(const SecretBytes& bytes) {
  WireReader r(bytes.data() + kMagic.size(), bytes.size() - kMagic.size());
  auto cipher = r.string(), kdf = r.string(), options = r.string();
  auto count = r.u32();
  if (!cipher || !kdf || !options || !count || *count != 1) return std::nullopt;
  auto pub = r.string(), priv = r.string();
  if (!pub || !priv) return std::nullopt;
  return Container{*cipher, *kdf, *options, *pub, *priv};
}

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

bool aes256_ctr(const std::uint8_t* key_iv, SecretBytes& data) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  return ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, key_iv, key_iv + 32) == 1 &&
         EVP_EncryptUpdate(ctx.get(), data.data(), &len, data.data(), static_cast<int>(data.size())) == 1;
}

base::SecretString armour(std::string_view bytes) {
  base::SecretString b64;
  base::base64_append(bytes, b64);
  base::SecretString out;
  out.reserve(kBegin.size() + b64.size() + b64.size() / 70 + kEnd.size() + 4);
  out += kBegin;
  out += '\n';
  for (std::size_t i = 0; i < b64.size(); i += 70) {
    out += b64.view().substr(i, 70);
    out += '\n';
  }
  out += kEnd;
  out += '\n';
  return out;
}

// Reads the decrypted private section: check numbers, key, comment and padding.
std::expected<PrivateKey, DecodeProblem> read_private_section(std::string_view section, const PublicKey& expected,
                                                              bool encrypted) {
  WireReader r(reinterpret_cast<const std::uint8_t*>(section.data()), section.size());
  auto c1 = r.u32(), c2 = r.u32();
  if (!c1 || !c2) return std::unexpected(DecodeProblem::Unreadable);
  if (*c1 != *c2) return std::unexpected(encrypted ? DecodeProblem::WrongPassphrase : DecodeProblem::Unreadable);
  auto type_name = r.string();
  auto type = type_name ? key_type_from_name(*type_name) : std::nullopt;
  if (!type) return std::unexpected(DecodeProblem::Unreadable);
  auto key = key_from_openssh_fields(*type, r);
  auto comment = r.string();
  if (!key || !comment) return std::unexpected(DecodeProblem::Unreadable);
  std::string_view padding = r.rest();
  for (std::size_t i = 0; i < padding.size(); ++i)
    if (static_cast<unsigned char>(padding[i]) != i + 1) return std::unexpected(DecodeProblem::Unreadable);
  if (public_key_of(*key) != expected) return std::unexpected(DecodeProblem::Unreadable);
  key->set_comment(std::string(*comment));
  key->set_check(*c1);
  return std::move(*key);
}

// Encrypted containers are opened by libssh, which knows every cipher OpenSSH writes;
// the key it gives back is read through its unencrypted export.
std::expected<PrivateKey, DecodeProblem> decrypt_with_libssh(std::string_view text, std::string_view passphrase,
                                                             std::string comment) {
  base::SecretString copy(text);
  base::SecretString pass(passphrase);
  ssh_key key = nullptr;
  int rc = ssh_pki_import_privkey_base64(copy.c_str(), pass.c_str(), nullptr, nullptr, &key);
  if (rc != SSH_OK) return std::unexpected(DecodeProblem::WrongPassphrase);
  char* exported = nullptr;
  rc = ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &exported);
  ssh_key_free(key);
  if (rc != SSH_OK || !exported) return std::unexpected(DecodeProblem::Unreadable);
  std::string_view plain(exported);
  std::expected<PrivateKey, DecodeProblem> result = std::unexpected(DecodeProblem::Unreadable);
  if (plain.find(kBegin) != std::string_view::npos) {
    result = decode_openssh_private_key(plain);
  } else {
    BIO* bio = BIO_new_mem_buf(exported, static_cast<int>(plain.size()));
    EVP_PKEY* pkey = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (auto k = PrivateKey::from_pkey(PkeyPtr(pkey))) result = std::move(*k);
  }
  base::secure_zero(exported, plain.size());
  ssh_string_free_char(exported);
  if (result) result->set_comment(std::move(comment));
  return result;
}

struct CipherChoice {
  std::string_view name;
  const EVP_CIPHER* (*cipher)();
  std::size_t key_len;
};

constexpr CipherChoice kCiphers[] = {
    {"aes256-ctr", EVP_aes_256_ctr, 32}, {"aes192-ctr", EVP_aes_192_ctr, 24}, {"aes128-ctr", EVP_aes_128_ctr, 16},
    {"aes256-cbc", EVP_aes_256_cbc, 32}, {"aes192-cbc", EVP_aes_192_cbc, 24}, {"aes128-cbc", EVP_aes_128_cbc, 16},
};

struct BcryptOptions {
  std::string_view salt;
  std::uint32_t rounds = 0;
};

// The key derivation an encrypted container asks for, checked before anything derives.
std::expected<BcryptOptions, DecodeProblem> bcrypt_options(const Container& c) {
  if (c.kdf != "bcrypt") return std::unexpected(DecodeProblem::Unreadable);
  WireReader opts(reinterpret_cast<const std::uint8_t*>(c.kdf_options.data()), c.kdf_options.size());
  auto salt = opts.string();
  auto rounds = opts.u32();
  if (!salt || !rounds || *rounds == 0) return std::unexpected(DecodeProblem::Unreadable);
  if (*rounds > kMaxBcryptRounds) return std::unexpected(DecodeProblem::TooCostly);
  return BcryptOptions{*salt, *rounds};
}

// Opens the private section of a container encrypted with an AES mode and bcrypt, as
// OpenSSH writes them. None for other ciphers.
std::optional<SecretBytes> decrypt_section(const Container& c, const BcryptOptions& kdf, std::string_view passphrase) {
  const CipherChoice* choice = nullptr;
  for (const auto& candidate : kCiphers)
    if (candidate.name == c.cipher) choice = &candidate;
  if (!choice || c.private_section.size() % 16) return std::nullopt;
  std::uint8_t key_iv[48];
  if (!bcrypt_pbkdf(passphrase.data(), passphrase.size(), reinterpret_cast<const std::uint8_t*>(kdf.salt.data()),
                    kdf.salt.size(), key_iv, choice->key_len + 16, kdf.rounds))
    return std::nullopt;
  SecretBytes section(c.private_section.begin(), c.private_section.end());
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), choice->cipher(), nullptr, key_iv, key_iv + choice->key_len) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
            EVP_DecryptUpdate(ctx.get(), section.data(), &len, section.data(), static_cast<int>(section.size())) == 1;
  base::secure_zero(key_iv, sizeof key_iv);
  if (!ok) return std::nullopt;
  return section;
}

}  // namespace

std::expected<base::SecretString, KeyError> encode_private_key(const PrivateKey& key, std::string_view comment,
                                                               std::string_view passphrase) {
  auto fields = openssh_private_fields(key);
  if (!fields) return std::unexpected(fields.error());
  bool encrypt = !passphrase.empty();
  WireWriter section;
  section.u32(key.check());
  section.u32(key.check());
  section.string(key_type_name(key.type()));
  section.raw(as_view(*fields));
  section.string(comment);
  std::size_t block = encrypt ? 16 : 8;
  for (std::uint8_t pad = 1; section.bytes().size() % block != 0; ++pad) section.bytes().push_back(pad);

  WireWriter options;
  std::uint8_t key_iv[48] = {};
  if (encrypt) {
    std::uint8_t salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1) return std::unexpected(KeyError{"no random bytes"});
    if (!bcrypt_pbkdf(passphrase.data(), passphrase.size(), salt, sizeof salt, key_iv, sizeof key_iv, kRounds))
      return std::unexpected(KeyError{"cannot derive the key file's cipher key"});
    options.string(std::string_view(reinterpret_cast<char*>(salt), sizeof salt));
    options.u32(kRounds);
    bool ok = aes256_ctr(key_iv, section.bytes());
    base::secure_zero(key_iv, sizeof key_iv);
    if (!ok) return std::unexpected(KeyError{"cannot encrypt the key"});
  }
  WireWriter file;
  file.raw(kMagic);
  file.string(encrypt ? "aes256-ctr" : "none");
  file.string(encrypt ? "bcrypt" : "none");
  file.string(as_view(options.bytes()));
  file.u32(1);
  file.string(public_key_of(key).blob);
  file.string(as_view(section.bytes()));
  return armour(as_view(file.bytes()));
}

std::optional<OpenSshHeader> read_openssh_header(std::string_view text) {
  auto bytes = container_bytes(text);
  if (!bytes) return std::nullopt;
  auto c = split(*bytes);
  if (!c) return std::nullopt;
  WireReader pub(reinterpret_cast<const std::uint8_t*>(c->public_blob.data()), c->public_blob.size());
  auto type = pub.string();
  if (!type) return std::nullopt;
  return OpenSshHeader{PublicKey{std::string(*type), std::string(c->public_blob)}, c->cipher != "none"};
}

std::expected<PrivateKey, DecodeProblem> decode_openssh_private_key(std::string_view text,
                                                                    std::string_view passphrase) {
  auto bytes = container_bytes(text);
  if (!bytes) return std::unexpected(DecodeProblem::Unreadable);
  auto c = split(*bytes);
  if (!c) return std::unexpected(DecodeProblem::Unreadable);
  WireReader pub(reinterpret_cast<const std::uint8_t*>(c->public_blob.data()), c->public_blob.size());
  auto type = pub.string();
  if (!type) return std::unexpected(DecodeProblem::Unreadable);
  PublicKey expected{std::string(*type), std::string(c->public_blob)};
  if (c->cipher == "none") {
    if (c->kdf != "none") return std::unexpected(DecodeProblem::Unreadable);
    return read_private_section(c->private_section, expected, false);
  }
  // Checked before either way of deriving runs, and before anybody is asked a passphrase.
  auto kdf = bcrypt_options(*c);
  if (!kdf) return std::unexpected(kdf.error());
  if (passphrase.empty()) return std::unexpected(DecodeProblem::NeedsPassphrase);
  if (auto section = decrypt_section(*c, *kdf, passphrase))
    return read_private_section(as_view(*section), expected, true);
  // Ciphers without an AES mode (chacha20-poly1305) are left to libssh.
  auto key = decrypt_with_libssh(text, passphrase, "");
  if (key && public_key_of(*key) != expected) return std::unexpected(DecodeProblem::Unreadable);
  return key;
}

}  // namespace korvane::keys

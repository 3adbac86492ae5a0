/*
 * Turns private keys into one checked in-memory form and back out into SSH's wire and text forms.
 * A builder takes raw numbers, a seed or generated material, makes an OpenSSL key from it and
 * hands it to PrivateKey::from_pkey, which settles the SSH type and tests the pair before a
 * PrivateKey exists. From there public_key_of and openssh_private_fields read the numbers back out
 * of OpenSSL and write them with WireWriter in the order SSH fixes. Field order is therefore the
 * contract between the reading and writing halves: a change in openssh_private_fields needs the
 * same change in key_from_openssh_fields. Failures come back as KeyError or an empty optional.
 */
#include "keys/private_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <array>

namespace korvane::keys {
namespace {

struct BnDeleter {
  // BN_clear_free wipes the digits before releasing them, which matters because these numbers
  // include private exponents and primes.
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnDeleter>;
struct CtxDeleter {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct PctxDeleter {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PctxPtr = std::unique_ptr<EVP_PKEY_CTX, PctxDeleter>;
struct BldDeleter {
  void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamDeleter {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};

KeyError error(std::string what) {
  return KeyError{std::move(what)};
}

BnPtr bn_from(std::string_view magnitude) {
  return BnPtr(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(magnitude.data()), static_cast<int>(magnitude.size()), nullptr));
}

// Gives the big-endian magnitude with no sign byte and no leading zeros, so 256 becomes 01 00 and
// zero becomes an empty buffer.
SecretBytes bn_bytes(const BIGNUM* bn) {
  SecretBytes out(static_cast<std::size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, out.data());
  return out;
}

// With raw null on entry, OpenSSL allocates the number and the caller owns it, hence the BnPtr. An
// empty optional means the key has no such parameter, as with an RSA key that was loaded without
// its primes.
std::optional<SecretBytes> bn_param(EVP_PKEY* key, const char* name) {
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) return std::nullopt;
  BnPtr bn(raw);
  return bn_bytes(bn.get());
}

// Asks twice: the first call has no buffer and just reports the length, the second fills a string
// of that size. An uncompressed P-256 point takes 65 bytes, a marker byte and two 32-byte
// coordinates.
std::string ec_point(EVP_PKEY* key) {
  std::size_t len = 0;
  EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0, &len);
  std::string out(len, '\0');
  EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, reinterpret_cast<unsigned char*>(out.data()),
                                  len, &len);
  out.resize(len);
  return out;
}

// These spellings must stay among the group names from_pkey recognises, or a key built by
// ecdsa_key would be refused when its type is looked up.
const char* openssl_group(KeyType type) {
  switch (type) {
    case KeyType::EcdsaP256: return "prime256v1";
    case KeyType::EcdsaP384: return "secp384r1";
    case KeyType::EcdsaP521: return "secp521r1";
    default: return "";
  }
}

// The builder keeps pointers to the pushed numbers and strings until OSSL_PARAM_BLD_to_param runs
// here, so callers must keep them alive until this call. Ending in from_pkey gives keys made from
// loose numbers the same type and pair checks as other keys.
std::expected<PrivateKey, KeyError> from_params(const char* algorithm, OSSL_PARAM_BLD* bld) {
  std::unique_ptr<OSSL_PARAM, ParamDeleter> params(OSSL_PARAM_BLD_to_param(bld));
  PctxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, algorithm, nullptr));
  EVP_PKEY* raw = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) != 1)
    return std::unexpected(error("the key's numbers do not form a key"));
  return PrivateKey::from_pkey(PkeyPtr(raw));
}

std::string_view as_sv(const SecretBytes& b) {
  return as_view(b);
}

// Key files carry the public half beside the private numbers, and readers take both as
// written. Checking that they agree keeps a damaged file from giving a public key that is
// not the user's.
bool parts_agree(EVP_PKEY* pkey) {
  PctxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
  const bool agree = ctx && EVP_PKEY_pairwise_check(ctx.get()) == 1;
  // A failed check leaves entries in the thread's OpenSSL error queue, where a later caller could
  // take them for its own failure.
  ERR_clear_error();
  return agree;
}

}  // namespace

std::string_view key_type_name(KeyType type) {
  switch (type) {
    case KeyType::Ed25519: return "ssh-ed25519";
    case KeyType::Rsa: return "ssh-rsa";
    case KeyType::EcdsaP256: return "ecdsa-sha2-nistp256";
    case KeyType::EcdsaP384: return "ecdsa-sha2-nistp384";
    case KeyType::EcdsaP521: return "ecdsa-sha2-nistp521";
  }
  // Reached just for a value outside the enum. With no default in the switch, compilers can warn
  // when a new KeyType is not handled.
  return "";
}

// Searches by way of key_type_name, so the spellings live in one place. A new KeyType has to be
// added to this list as well, or its name will not be found.
std::optional<KeyType> key_type_from_name(std::string_view name) {
  for (KeyType t : {KeyType::Ed25519, KeyType::Rsa, KeyType::EcdsaP256, KeyType::EcdsaP384, KeyType::EcdsaP521})
    if (key_type_name(t) == name) return t;
  return std::nullopt;
}

std::string_view curve_name(KeyType type) {
  switch (type) {
    case KeyType::EcdsaP256: return "nistp256";
    case KeyType::EcdsaP384: return "nistp384";
    case KeyType::EcdsaP521: return "nistp521";
    default: return "";
  }
}

// Takes ownership of the OpenSSL key, which is freed on each error path. The constructor is
// private, so a PrivateKey has passed through here: its type is one SSH uses and its two halves
// agree.
std::expected<PrivateKey, KeyError> PrivateKey::from_pkey(PkeyPtr pkey) {
  if (!pkey) return std::unexpected(error("no key"));
  std::optional<KeyType> type;
  if (EVP_PKEY_is_a(pkey.get(), "ED25519")) {
    type = KeyType::Ed25519;
  } else if (EVP_PKEY_is_a(pkey.get(), "RSA")) {
    type = KeyType::Rsa;
  } else if (EVP_PKEY_is_a(pkey.get(), "EC")) {
    char group[64] = {};
    std::size_t len = 0;
    if (EVP_PKEY_get_utf8_string_param(pkey.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &len) == 1) {
      // OpenSSL may report a curve by its own name or its NIST name, so both are accepted. Another
      // curve, such as secp256k1, leaves type empty and is refused below.
      std::string_view g(group, len);
      if (g == "prime256v1" || g == "P-256") type = KeyType::EcdsaP256;
      if (g == "secp384r1" || g == "P-384") type = KeyType::EcdsaP384;
      if (g == "secp521r1" || g == "P-521") type = KeyType::EcdsaP521;
    }
  }
  if (!type) return std::unexpected(error("a key type SSH does not use"));
  if (!parts_agree(pkey.get())) return std::unexpected(error("the key's private and public parts do not agree"));
  PrivateKey key(std::move(pkey), *type);
  // A key starts with a fresh check number; code that has read one from a file can replace it
  // through set_check.
  std::uint32_t check = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&check), sizeof check);
  key.check_ = check;
  return key;
}

// Builds the blob as the type name followed by the public fields, each with a length in front. For
// Ed25519 that is 4 + 11 + 4 + 32 = 51 bytes.
PublicKey public_key_of(const PrivateKey& key) {
  WireWriter w;
  w.string(key_type_name(key.type()));
  switch (key.type()) {
    case KeyType::Ed25519: {
      unsigned char pub[32];
      std::size_t len = sizeof pub;
      EVP_PKEY_get_raw_public_key(key.pkey(), pub, &len);
      w.string(std::string_view(reinterpret_cast<char*>(pub), len));
      break;
    }
    case KeyType::Rsa: {
      // The public blob has e before n, while the private section has n before e. Swapping them
      // would still give a well-formed blob, but for a different key.
      auto e = bn_param(key.pkey(), OSSL_PKEY_PARAM_RSA_E);
      auto n = bn_param(key.pkey(), OSSL_PKEY_PARAM_RSA_N);
      w.mpint(e ? as_sv(*e) : "");
      w.mpint(n ? as_sv(*n) : "");
      break;
    }
    // The three ECDSA types share this layout: the short curve name is written again after the
    // full type name, then the encoded point.
    default: w.string(curve_name(key.type())); w.string(ec_point(key.pkey()));
  }
  return PublicKey{std::string(key_type_name(key.type())), std::string(as_view(w.bytes()))};
}

std::expected<SecretBytes, KeyError> openssh_private_fields(const PrivateKey& key) {
  WireWriter w;
  switch (key.type()) {
    case KeyType::Ed25519: {
      unsigned char pub[32], seed[32];
      std::size_t pl = sizeof pub, sl = sizeof seed;
      if (EVP_PKEY_get_raw_public_key(key.pkey(), pub, &pl) != 1 ||
          EVP_PKEY_get_raw_private_key(key.pkey(), seed, &sl) != 1)
        return std::unexpected(error("cannot read the Ed25519 key"));
      std::string_view pub_v(reinterpret_cast<char*>(pub), pl);
      w.string(pub_v);
      // OpenSSH stores the Ed25519 secret as the 32-byte seed followed by the 32-byte public key,
      // so the public half appears twice in the section.
      SecretBytes both(seed, seed + sl);
      both.insert(both.end(), pub, pub + pl);
      w.string(as_view(both));
      // The stack array is not a SecretBytes, so it has to be wiped by hand once the seed has been
      // copied.
      base::secure_zero(seed, sizeof seed);
      break;
    }
    case KeyType::Rsa: {
      auto n = bn_param(key.pkey(), OSSL_PKEY_PARAM_RSA_N);
      auto e = bn_param(key.pkey(), OSSL_PKEY_PARAM_RSA_E);
      auto d = bn_param(key.pkey(), OSSL_PKEY_PARAM_RSA_D);
      auto iqmp = bn_param(key.pkey(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
      auto p = bn_param(key.pkey(), OSSL_PKEY_PARAM_RSA_FACTOR1);
      auto q = bn_param(key.pkey(), OSSL_PKEY_PARAM_RSA_FACTOR2);
      // An RSA key can work with just n, e and d, but the OpenSSH layout has places for both
      // primes and the coefficient, so a key lacking them cannot be written.
      if (!n || !e || !d || !iqmp || !p || !q) return std::unexpected(error("an RSA key without its factors"));
      for (const auto* part : {&*n, &*e, &*d, &*iqmp, &*p, &*q}) w.mpint(as_sv(*part));
      break;
    }
    default: {
      auto priv = bn_param(key.pkey(), OSSL_PKEY_PARAM_PRIV_KEY);
      if (!priv) return std::unexpected(error("cannot read the ECDSA key"));
      w.string(curve_name(key.type()));
      w.string(ec_point(key.pkey()));
      w.mpint(as_sv(*priv));
    }
  }
  return std::move(w.bytes());
}

// Derives the CRT values: d mod (p-1), d mod (q-1) and the inverse of q mod p. With p = 11, q = 3,
// e = 3 and d = 7 they are 7, 1 and 4, as 3 * 4 = 12 leaves 1 mod 11.
std::expected<PrivateKey, KeyError> rsa_key(std::string_view n, std::string_view e, std::string_view d,
                                            std::string_view p, std::string_view q) {
  BnPtr bn_n = bn_from(n), bn_e = bn_from(e), bn_d = bn_from(d), bn_p = bn_from(p), bn_q = bn_from(q);
  std::unique_ptr<BN_CTX, CtxDeleter> ctx(BN_CTX_secure_new());
  BnPtr p1(BN_new()), q1(BN_new()), dmp1(BN_new()), dmq1(BN_new()), iqmp(BN_new());
  // Zero primes are refused before the subtraction would make them negative. A prime of 1 fails at
  // BN_mod, whose modulus would be 0, and equal primes fail at BN_mod_inverse.
  if (!bn_n || !bn_e || !bn_d || !bn_p || !bn_q || !ctx || BN_is_zero(bn_p.get()) || BN_is_zero(bn_q.get()) ||
      !BN_sub(p1.get(), bn_p.get(), BN_value_one()) || !BN_sub(q1.get(), bn_q.get(), BN_value_one()) ||
      !BN_mod(dmp1.get(), bn_d.get(), p1.get(), ctx.get()) || !BN_mod(dmq1.get(), bn_d.get(), q1.get(), ctx.get()) ||
      !BN_mod_inverse(iqmp.get(), bn_q.get(), bn_p.get(), ctx.get()))
    return std::unexpected(error("the RSA numbers do not form a key"));
  std::unique_ptr<OSSL_PARAM_BLD, BldDeleter> bld(OSSL_PARAM_BLD_new());
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn_n.get());
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, bn_e.get());
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, bn_d.get());
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, bn_p.get());
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, bn_q.get());
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dmp1.get());
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dmq1.get());
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, iqmp.get());
  return from_params("RSA", bld.get());
}

// Takes the seed alone; OpenSSL computes the public half from it. A caller that also holds a
// stored public key has to compare the two itself.
std::expected<PrivateKey, KeyError> ed25519_key(std::string_view seed) {
  if (seed.size() != 32) return std::unexpected(error("an Ed25519 key of the wrong size"));
  EVP_PKEY* raw = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(seed.data()), seed.size());
  if (!raw) return std::unexpected(error("not an Ed25519 key"));
  return PrivateKey::from_pkey(PkeyPtr(raw));
}

// The point is taken as given and not computed from priv. If they do not belong together, the pair
// check in from_pkey refuses the key.
std::expected<PrivateKey, KeyError> ecdsa_key(KeyType type, std::string_view priv, std::string_view point) {
  BnPtr bn(bn_from(priv));
  std::unique_ptr<OSSL_PARAM_BLD, BldDeleter> bld(OSSL_PARAM_BLD_new());
  if (!bn || !bld) return std::unexpected(error("no memory"));
  OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, openssl_group(type), 0);
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, bn.get());
  OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  return from_params("EC", bld.get());
}

std::expected<PrivateKey, KeyError> key_from_openssh_fields(KeyType type, WireReader& r) {
  switch (type) {
    case KeyType::Ed25519: {
      auto pub = r.string();
      auto both = r.string();
      // The 64-byte field must end in the same public key as the first field. The key is then
      // built from the first 32 bytes.
      if (!pub || !both || pub->size() != 32 || both->size() != 64 || both->substr(32) != *pub)
        return std::unexpected(error("a damaged Ed25519 key"));
      return ed25519_key(both->substr(0, 32));
    }
    case KeyType::Rsa: {
      // Declarators in one declaration are initialised from left to right, so this line reads the
      // fields in file order. The stored iqmp must be present but is not passed on, since rsa_key
      // computes it again.
      auto n = r.mpint(), e = r.mpint(), d = r.mpint(), iqmp = r.mpint(), p = r.mpint(), q = r.mpint();
      if (!n || !e || !d || !iqmp || !p || !q) return std::unexpected(error("a damaged RSA key"));
      return rsa_key(*n, *e, *d, *p, *q);
    }
    default: {
      auto curve = r.string(), point = r.string(), priv = r.mpint();
      // The curve name inside the section must fit the type name before it, so a nistp384 field
      // under ecdsa-sha2-nistp256 is refused.
      if (!curve || !point || !priv || *curve != curve_name(type)) return std::unexpected(error("a damaged ECDSA key"));
      return ecdsa_key(type, *priv, *point);
    }
  }
}

// Gives an empty string for a key without a name or blob. A comment of " laptop " is added as
// "laptop", and one made of spaces adds nothing, not even the separator.
std::string public_key_line(const PublicKey& key, std::string_view comment) {
  if (key.type_name.empty() || key.blob.empty()) return {};
  std::string line = key.type_name + " " + base64_encode(key.blob);
  while (!comment.empty() && std::isspace(static_cast<unsigned char>(comment.front()))) comment.remove_prefix(1);
  while (!comment.empty() && std::isspace(static_cast<unsigned char>(comment.back()))) comment.remove_suffix(1);
  if (!comment.empty()) line += " " + std::string(comment);
  return line;
}

std::string public_key_line(const PrivateKey& key, std::string_view comment) {
  return public_key_line(public_key_of(key), comment);
}

// Splits off the type and the base64 field and ignores what follows, so the comment is lost. The
// blob's own first string must repeat the type.
std::optional<PublicKey> parse_public_key_line(std::string_view line) {
  auto sp = line.find(' ');
  if (sp == std::string_view::npos) return std::nullopt;
  std::string_view type = line.substr(0, sp);
  std::string_view rest = line.substr(sp + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  std::string_view b64 = rest.substr(0, rest.find(' '));
  // Wider than KeyType on purpose of use: a hardware-backed "sk-" key can be held as a PublicKey
  // though no PrivateKey here can represent it.
  if (!key_type_from_name(type) && !type.starts_with("sk-") && !type.starts_with("ssh-") && !type.starts_with("ecdsa-"))
    return std::nullopt;
  auto blob = base64_decode(b64);
  if (!blob) return std::nullopt;
  WireReader r(*blob);
  auto inner = r.string();
  if (!inner || *inner != type) return std::nullopt;
  return PublicKey{std::string(type), std::string(as_view(*blob))};
}

std::expected<PrivateKey, KeyError> generate_private_key(KeyAlgorithm algorithm) {
  if (algorithm == KeyAlgorithm::Ed25519) {
    std::array<unsigned char, 32> seed{};
    if (RAND_bytes(seed.data(), seed.size()) != 1) return std::unexpected(error("no random bytes"));
    auto key = ed25519_key(std::string_view(reinterpret_cast<char*>(seed.data()), seed.size()));
    base::secure_zero(seed.data(), seed.size());
    return key;
  }
  for (;;) {
    PctxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    BnPtr e(BN_new());
    if (!ctx || !e || !BN_set_word(e.get(), 65537) || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 4096) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_primes(ctx.get(), 2) != 1)
      return std::unexpected(error("cannot set up RSA key generation"));
    EVP_PKEY* raw = nullptr;
    if (EVP_PKEY_generate(ctx.get(), &raw) != 1) return std::unexpected(error("RSA key generation failed"));
    PkeyPtr pkey(raw);
    // Two 2048-bit primes can have a 4095-bit product, as 2^2047 squared is 2^4094. A modulus of
    // another length is dropped and generation starts again.
    if (EVP_PKEY_get_bits(pkey.get()) == 4096) return PrivateKey::from_pkey(std::move(pkey));
  }
}

}  // namespace korvane::keys

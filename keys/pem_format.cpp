#include "keys/pem_format.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace korvane::keys {
namespace {

struct Pass {
  std::string_view text;
  bool asked = false;
};

int pass_callback(char* buf, int size, int, void* user) {
  auto* pass = static_cast<Pass*>(user);
  pass->asked = true;
  if (pass->text.empty() || pass->text.size() > static_cast<std::size_t>(size)) return 0;
  std::memcpy(buf, pass->text.data(), pass->text.size());
  return static_cast<int>(pass->text.size());
}

// openssl writes PBKDF2 with 2,048 iterations, and password tools that follow current
// advice use some hundred thousand; ten million take seconds, and more would hold a
// login for minutes. scrypt's work (N times r times p) may be 32 times openssl's default.
constexpr std::uint64_t kMaxPbkdfIterations = 10'000'000;
constexpr std::uint64_t kMaxScryptWork = std::uint64_t{16384} * 8 * 32;

std::optional<std::uint64_t> unsigned_of(const ASN1_INTEGER* value) {
  std::uint64_t out = 0;
  if (!value || ASN1_INTEGER_get_uint64(&out, value) != 1) return std::nullopt;
  return out;
}

template <class T>
std::unique_ptr<T, void (*)(T*)> unpack(const X509_ALGOR* algorithm, const ASN1_ITEM* item, void (*free)(T*)) {
  int type = 0;
  const void* value = nullptr;
  X509_ALGOR_get0(nullptr, &type, &value, algorithm);
  T* out = type == V_ASN1_SEQUENCE ? static_cast<T*>(ASN1_item_unpack(static_cast<const ASN1_STRING*>(value), item))
                                   : nullptr;
  return {out, free};
}

bool within(std::optional<std::uint64_t> value, std::uint64_t cap) {
  return value && *value <= cap;
}

// Whether the key derivation named by an encrypted PKCS#8 key stays within the caps;
// checked before OpenSSL derives anything.
bool pkcs8_cost_acceptable(const X509_ALGOR* algorithm) {
  const ASN1_OBJECT* oid = nullptr;
  X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
  if (OBJ_obj2nid(oid) != NID_pbes2) {
    auto pbe = unpack<PBEPARAM>(algorithm, ASN1_ITEM_rptr(PBEPARAM), PBEPARAM_free);
    return pbe && within(unsigned_of(pbe->iter), kMaxPbkdfIterations);
  }
  auto pbes2 = unpack<PBE2PARAM>(algorithm, ASN1_ITEM_rptr(PBE2PARAM), PBE2PARAM_free);
  if (!pbes2) return false;
  const ASN1_OBJECT* kdf = nullptr;
  X509_ALGOR_get0(&kdf, nullptr, nullptr, pbes2->keyfunc);
  if (OBJ_obj2nid(kdf) == NID_id_pbkdf2) {
    auto params = unpack<PBKDF2PARAM>(pbes2->keyfunc, ASN1_ITEM_rptr(PBKDF2PARAM), PBKDF2PARAM_free);
    return params && within(unsigned_of(params->iter), kMaxPbkdfIterations);
  }
  if (OBJ_obj2nid(kdf) == NID_id_scrypt) {
    auto params = unpack<SCRYPT_PARAMS>(pbes2->keyfunc, ASN1_ITEM_rptr(SCRYPT_PARAMS), SCRYPT_PARAMS_free);
    if (!params) return false;
    auto n = unsigned_of(params->costParameter), r = unsigned_of(params->blockSize),
         p = unsigned_of(params->parallelizationParameter);
    // Each factor is checked against the cap first, so that the products cannot overflow.
    return within(n, kMaxScryptWork) && within(r, kMaxScryptWork) && within(p, kMaxScryptWork) &&
           *n * *r <= kMaxScryptWork && *n * *r * *p <= kMaxScryptWork;
  }
  return false;
}

// TooCostly when an encrypted PKCS#8 text asks for more derivation than the caps allow;
// other texts are left to OpenSSL.
std::optional<DecodeProblem> pkcs8_cost_problem(std::string_view text) {
  if (text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") == std::string_view::npos) return std::nullopt;
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (!bio) return DecodeProblem::Unreadable;
  X509_SIG* sig = PEM_read_bio_PKCS8(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ERR_clear_error();
  if (!sig) return DecodeProblem::Unreadable;
  const X509_ALGOR* algorithm = nullptr;
  X509_SIG_get0(sig, &algorithm, nullptr);
  const bool acceptable = pkcs8_cost_acceptable(algorithm);
  X509_SIG_free(sig);
  if (!acceptable) return DecodeProblem::TooCostly;
  return std::nullopt;
}

}  // namespace

bool is_pem_private_key(std::string_view text) {
  for (std::string_view head : {"-----BEGIN RSA PRIVATE KEY-----", "-----BEGIN EC PRIVATE KEY-----",
                                "-----BEGIN PRIVATE KEY-----", "-----BEGIN ENCRYPTED PRIVATE KEY-----"})
    if (text.find(head) != std::string_view::npos) return true;
  return false;
}

bool is_encrypted_pem(std::string_view text) {
  return text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string_view::npos ||
         text.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos;
}

std::expected<PrivateKey, DecodeProblem> decode_pem_private_key(std::string_view text, std::string_view passphrase) {
  bool encrypted = is_encrypted_pem(text);
  // Check the cost first: a key that would be refused is not worth asking a passphrase for.
  if (auto problem = pkcs8_cost_problem(text)) return std::unexpected(*problem);
  if (encrypted && passphrase.empty()) return std::unexpected(DecodeProblem::NeedsPassphrase);
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (!bio) return std::unexpected(DecodeProblem::Unreadable);
  Pass pass{passphrase};
  EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio, nullptr, pass_callback, &pass);
  BIO_free(bio);
  ERR_clear_error();
  if (!pkey) return std::unexpected(encrypted ? DecodeProblem::WrongPassphrase : DecodeProblem::Unreadable);
  auto key = PrivateKey::from_pkey(PkeyPtr(pkey));
  if (!key) return std::unexpected(DecodeProblem::Unreadable);
  return std::move(*key);
}

}  // namespace korvane::keys

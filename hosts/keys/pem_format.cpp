#include "hosts/keys/pem_format.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>
#include <string>

namespace korvane::hosts::keys {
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

std::expected<PrivateKey, DecodeProblem> decode_pem_private_key(std::string_view text,
                                                                std::string_view passphrase) {
  bool encrypted = is_encrypted_pem(text);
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

}  // namespace korvane::hosts::keys

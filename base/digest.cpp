#include "base/digest.h"

#include <openssl/evp.h>

#include <algorithm>

namespace korvane::base {

namespace {

// The algorithm is fetched once and kept. Given only its built-in table entry, OpenSSL would
// look the algorithm up again on every digest, which costs more than hashing a short text.
const EVP_MD* sha256_md() {
  static const EVP_MD* const md = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched ? fetched : EVP_sha256();
  }();
  return md;
}

// A context kept by each thread for its one-shot digests: a one-shot digest of OpenSSL's
// makes and frees a context each time, and takes and drops a reference to the algorithm,
// whose count every thread hashing at once then contends for (four threads hashing short
// records took four times as long as one). A finished digest leaves in the context only its
// result: the input block is wiped.
class ThreadContext {
 public:
  ThreadContext() : context_(EVP_MD_CTX_new()) {}
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  ~ThreadContext() { EVP_MD_CTX_free(context_); }
  EVP_MD_CTX* get() const { return context_; }

 private:
  EVP_MD_CTX* context_;
};

}  // namespace

Sha256 sha256(std::string_view bytes) {
  Sha256 digest{};
  unsigned int length = 0;
  thread_local const ThreadContext kept;
  EVP_MD_CTX* const context = kept.get();
  if (context == nullptr || EVP_DigestInit_ex(context, sha256_md(), nullptr) != 1 ||
      EVP_DigestUpdate(context, bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context, digest.data(), &length) != 1) {
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, sha256_md(), nullptr);
  }
  return digest;
}

Sha256Stream::Sha256Stream() : context_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), sha256_md(), nullptr);
}

Sha256Stream::~Sha256Stream() {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
}

void Sha256Stream::update(std::span<const unsigned char> bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), bytes.data(), bytes.size());
}

Sha256 Sha256Stream::finish() {
  Sha256 digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest.data(), &length);
  return digest;
}

std::string hex_lower(std::span<const unsigned char> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 0x0F];
  }
  return text;
}

std::string sha256_hex(std::string_view bytes, std::size_t prefix) {
  const Sha256 digest = sha256(bytes);
  return hex_lower(std::span(digest).first(std::min(prefix, digest.size())));
}

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace korvane::base

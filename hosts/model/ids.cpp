#include "hosts/model/ids.h"

#include <openssl/rand.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace korvane::hosts {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::uint32_t draw32() {
  unsigned char b[4];
  if (RAND_bytes(b, sizeof b) != 1) std::abort();  // no entropy: nothing safe to do
  std::uint32_t v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

}  // namespace

std::string new_public_id() {
  std::string out;
  out.reserve(16);
  while (out.size() < 16) {
    std::uint32_t v = draw32();
    if (v > 0xF7FFFFFFu) continue;  // 62 * 2^26 - 1: keeps the draw unbiased
    out.push_back(kAlphabet[v >> 26]);
  }
  return out;
}

std::string new_unique_public_id(const std::set<std::string>& taken) {
  for (;;) {
    std::string id = new_public_id();
    if (!taken.contains(id)) return id;
  }
}

}  // namespace korvane::hosts

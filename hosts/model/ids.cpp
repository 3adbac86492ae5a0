#include "hosts/model/ids.h"

#include <openssl/rand.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace korvane::hosts {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Fills `draws` with 32-bit draws in one call to the generator.
void draw32(std::uint32_t (&draws)[16]) {
  unsigned char b[sizeof draws];
  if (RAND_bytes(b, sizeof b) != 1) std::abort();  // no entropy: nothing safe to do
  std::memcpy(draws, b, sizeof b);
}

}  // namespace

std::string new_public_id() {
  std::string out;
  out.reserve(16);
  std::uint32_t draws[16];
  std::size_t used = std::size(draws);
  while (out.size() < 16) {
    if (used == std::size(draws)) {
      draw32(draws);
      used = 0;
    }
    std::uint32_t v = draws[used++];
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

#pragma once

#include <cstddef>
#include <cstring>
#include <istream>
#include <string>

namespace korvane::base {

// What is left of `in`, read in blocks into a byte container (std::string by default);
// `in.bad()` tells afterwards whether reading failed. It reads in blocks rather than through
// an istreambuf_iterator, which inlines a buffer pointer that the optimiser cannot prove set.
template <class Bytes = std::string>
Bytes read_rest(std::istream& in) {
  Bytes bytes;
  char block[4096];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    const auto count = static_cast<std::size_t>(in.gcount());
    const std::size_t at = bytes.size();
    bytes.resize(at + count);
    std::memcpy(bytes.data() + at, block, count);
  }
  return bytes;
}

}  // namespace korvane::base

#pragma once

// Files and relays of the ZMODEM peer tests.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/digest.h"
#include "base/read_rest.h"

namespace korvane::terminal::zmodem::testing {

// Random bytes that start with every byte the escaping cares about, so that a short file
// has them too.
inline std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(gen());
  static constexpr char kTricky[] =
      "\x18\x18\x11\x13\x91\x93\r\n\x00\x0a@\r\x7f\xff\x10\x90**\x18"
      "B00";
  for (std::size_t i = 0; i < n && i < sizeof kTricky - 1; ++i) s[i] = kTricky[i];
  return s;
}

inline std::string file_digest(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string data = base::read_rest(in);
  return base::sha256_hex(data);
}

// A Python relay for stdin to stdout that flips one byte in every `every` after the first
// `after`.
inline std::string flip_script(int after, int every) {
  return "import os\nn=0\nwhile True:\n  b=bytearray(os.read(0,4096))\n  if not b: break\n"
         "  for i in range(len(b)):\n    n+=1\n    if n>" +
         std::to_string(after) + " and n%" + std::to_string(every) + "==0: b[i]^=0x55\n  os.write(1,bytes(b))\n";
}

}  // namespace korvane::terminal::zmodem::testing

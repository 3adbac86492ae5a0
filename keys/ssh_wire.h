#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "base/secure.h"

namespace korvane::keys {

// Bytes that are wiped when freed: key material and everything near it.
using base::SecretBytes;

// Reads the SSH wire encoding (RFC 4251): big-endian uint32, length-prefixed strings.
class WireReader {
 public:
  WireReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  template <class C>
  explicit WireReader(const C& bytes) : WireReader(bytes.data(), bytes.size()) {}

  std::optional<std::uint32_t> u32();
  // A string's bytes (a view into the buffer).
  std::optional<std::string_view> string();
  // An mpint as its unsigned big-endian magnitude (no leading zero byte).
  std::optional<std::string_view> mpint();
  std::size_t remaining() const { return size_ - at_; }
  std::string_view rest() const;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

class WireWriter {
 public:
  void u32(std::uint32_t v);
  void string(std::string_view bytes);
  // An unsigned big-endian magnitude written as a positive mpint.
  void mpint(std::string_view magnitude);
  void raw(std::string_view bytes);
  const SecretBytes& bytes() const { return out_; }
  SecretBytes& bytes() { return out_; }

 private:
  SecretBytes out_;
};

inline std::string_view as_view(const SecretBytes& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Base64 without line breaks, and back (blanks and line ends ignored); none on bad input.
using base::base64_encode;
std::optional<SecretBytes> base64_decode(std::string_view text);

}  // namespace korvane::keys

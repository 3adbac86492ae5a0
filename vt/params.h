#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace korvane::vt {

// The numeric parameters of a control sequence: up to 32 groups separated by ';', each group one
// value followed by its sub-parameters (separated by ':'). Values saturate at 65535. A sequence with
// more groups is marked as ignored.
class Params {
 public:
  static constexpr size_t kMaxGroups = 32;
  static constexpr size_t kMaxValues = 64;

  size_t size() const { return groups_; }
  bool empty() const { return groups_ == 0; }
  bool overflowed() const { return overflow_; }

  // Group i: its value and sub-parameters.
  std::span<const uint16_t> group(size_t i) const {
    return {values_.data() + starts_[i], size_t(starts_[i + 1] - starts_[i])};
  }
  // First value of group i, or `fallback` when the group is missing or 0.
  uint16_t get(size_t i, uint16_t fallback) const {
    if (i >= groups_) return fallback;
    uint16_t v = values_[starts_[i]];
    return v == 0 ? fallback : v;
  }
  // First value of group i as given (0 when missing).
  uint16_t raw(size_t i) const { return i < groups_ ? values_[starts_[i]] : 0; }

  // Building, used by the parser.
  void clear() {
    groups_ = 0;
    count_ = 0;
    current_ = 0;
    pending_ = false;
    overflow_ = false;
    starts_[0] = 0;
  }
  void digit(uint8_t d) {
    uint32_t v = uint32_t(current_) * 10 + d;
    current_ = uint16_t(v > 0xffff ? 0xffff : v);
    pending_ = true;
  }
  void sub_separator() {
    push_value();
    pending_ = true;  // a value follows, even if empty
  }
  void separator() {
    push_value();
    end_group();
    pending_ = true;
  }
  // Reads digits and ';' from p on, as digit() and separator() would byte by byte, and returns
  // where it stopped. The state stays in locals meanwhile: stores to starts_ could alias the
  // members, so the compiler would reload them after each.
  const uint8_t* scan(const uint8_t* p, const uint8_t* end) {
    uint32_t v = current_;
    bool pending = pending_;
    bool overflow = overflow_;
    size_t count = count_;
    size_t groups = groups_;
    for (; p < end; ++p) {
      const uint32_t d = uint32_t(*p) - '0';
      if (d < 10) {
        v = std::min<uint32_t>(v * 10 + d, 0xffff);
        pending = true;
      } else if (*p == ';') {
        if (count < kMaxValues) {
          values_[count++] = uint16_t(v);
        } else {
          overflow = true;
        }
        if (groups < kMaxGroups) {
          starts_[++groups] = uint8_t(count);
        } else {
          overflow = true;
          count = starts_[groups];
        }
        v = 0;
        pending = true;
      } else {
        break;
      }
    }
    current_ = uint16_t(v);
    pending_ = pending;
    overflow_ = overflow;
    count_ = count;
    groups_ = groups;
    return p;
  }
  // Takes a whole parameter string of plain values ("12;;3") of `length` bytes from p, as digit(),
  // separator() and finish() would. The caller has found that it holds only digits and ';', the
  // latter where `separators` has bits (bit i for p[i]; those from `length` on are not looked at),
  // and that the bytes up to p + length + 3 are readable: each value comes from its digits at once,
  // four bytes, without a branch on how many there are. A value of five digits or more, which
  // saturation might touch, is left to the byte-wise path: false, and it starts afresh.
  bool take_plain(const uint8_t* p, size_t length, uint32_t separators) {
    static_assert(kMaxPlainBytes < 32 && kMaxPlainBytes + 1 <= kMaxGroups);
    clear();
    if (length == 0) return true;
    const uint32_t ends = separators | (uint32_t(1) << length);
    size_t n = 0;
    for (size_t at = 0; at <= length; ++n) {
      const unsigned digits = unsigned(__builtin_ctz(ends >> at));
      if (digits > 4) return false;
      uint32_t x;
      std::memcpy(&x, p + at, 4);
      if constexpr (std::endian::native == std::endian::big) x = std::byteswap(x);
      // The digits as 0-9 in the last of the four bytes, zeros before them: "12" is 00 00 01 02.
      x = uint32_t(uint64_t(x ^ 0x30303030u) << (32 - 8 * digits));
      x = ((x * (10 * 256 + 1)) >> 8) & 0x00ff00ffu;  // bytes 0 and 2: 10a + b of each pair
      values_[n] = uint16_t((x * (100 * 65536 + 1)) >> 16);
      starts_[n + 1] = uint8_t(n + 1);
      at += digits + 1;
    }
    groups_ = n;
    count_ = n;
    return true;
  }
  // The longest string take_plain() may be given.
  static constexpr size_t kMaxPlainBytes = kMaxGroups - 1;

  void finish() {
    if (pending_) {
      push_value();
      end_group();
    }
  }

 private:
  void push_value() {
    if (count_ < kMaxValues) {
      values_[count_++] = current_;
    } else {
      overflow_ = true;
    }
    current_ = 0;
    pending_ = false;
  }
  void end_group() {
    if (groups_ < kMaxGroups) {
      ++groups_;
      starts_[groups_] = uint8_t(count_);
    } else {
      overflow_ = true;
      count_ = starts_[groups_];
    }
  }

  std::array<uint16_t, kMaxValues> values_{};
  std::array<uint8_t, kMaxGroups + 1> starts_{};
  size_t groups_ = 0;
  size_t count_ = 0;
  uint16_t current_ = 0;
  bool pending_ = false;
  bool overflow_ = false;
};

}  // namespace korvane::vt

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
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
  // Takes a whole parameter string of plain values ("12;;3") from p up to `stop`, which the
  // caller has found to hold only digits and ';', as digit() and separator() and finish() would.
  // A value of five digits or more, which saturation might touch, is left to them: false, and
  // the byte-wise path starts afresh. One tight loop per value with no limit checks: the string
  // is short enough that it cannot exceed kMaxGroups, and the values cannot reach 65535.
  bool take_plain(const uint8_t* p, const uint8_t* stop) {
    clear();
    size_t n = 0;
    if (p != stop) {
      for (;;) {
        const uint8_t* const first = p;
        uint32_t v = 0;
        uint32_t d;
        while ((d = uint32_t(*p) - '0') < 10) {
          v = v * 10 + d;
          ++p;
        }
        if (p - first > 4) return false;
        values_[n] = uint16_t(v);
        ++n;
        starts_[n] = uint8_t(n);
        if (p == stop) break;
        ++p;  // ';'
      }
    }
    groups_ = n;
    count_ = n;
    return true;
  }
  // The longest string take_plain() may be given: all ';', it makes kMaxGroups groups.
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

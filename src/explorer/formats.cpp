/*
 * Turns sizes, mode bits and timestamps into the text shown to the user. The short form scales by
 * 1024 and decides on unit and decimals from the rounded number, so the text and its unit agree.
 * The size column's formatter picks between grouped digits and that short form. The functions
 * share no state, though file times depend on the process's time zone.
 */
#include "explorer/formats.h"

#include <array>
#include <cmath>
#include <ctime>
#include <cstdio>

namespace korvane::explorer {

namespace {

// Half away from zero to `decimals` (0 or 1) places.
double round_to(double value, int decimals) {
  const double scale = decimals ? 10.0 : 1.0;
  return std::round(value * scale) / scale;
}

// From 99.95 on, one decimal would give 100.0, so whole numbers take over there.
double rounded_size(double value) {
  return value >= 99.95 ? round_to(value, 0) : round_to(value, 1);
}

}  // namespace

std::string format_size(std::uint64_t bytes) {
  if (bytes <= 1023) return std::to_string(bytes) + " B";
  static constexpr std::array<const char*, 4> kUnits = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  double shown = rounded_size(value);
  // Tests the rounded number: 1048064 bytes are 1023.5 KB, which round to 1024 and so become 1.0
  // MB. Past TB there is no unit, so the number just grows.
  while (shown >= 1024.0 && unit + 1 < kUnits.size()) {
    value /= 1024.0;
    ++unit;
    shown = rounded_size(value);
  }
  char out[48];
  std::snprintf(out, sizeof out, shown < 100.0 ? "%.1f %s" : "%.0f %s", shown, kUnits[unit]);
  return out;
}

std::string format_byte_count(std::uint64_t bytes) {
  const std::string digits = std::to_string(bytes);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three; i > 0 keeps 999 from starting
    // with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string format_size_detail(FileSizeFormat format, std::uint64_t bytes) {
  switch (format) {
    case FileSizeFormat::Bytes: return format_byte_count(bytes) + " B";
    // Rounds up without adding to bytes first, which could overflow: 1025 gives 1 + 1 = 2.
    case FileSizeFormat::Kilobytes: return format_byte_count(bytes / 1024 + (bytes % 1024 ? 1 : 0)) + " KB";
    case FileSizeFormat::Short: break;
  }
  return format_size(bytes);
}

std::string format_permissions(std::uint32_t mode) {
  std::string out = "---------";
  static constexpr std::array<std::uint32_t, 9> kBits = {0400, 0200, 0100, 040, 020, 010, 04, 02, 01};
  static constexpr char kLetters[] = "rwxrwxrwx";
  for (std::size_t i = 0; i < kBits.size(); ++i)
    if (mode & kBits[i]) out[i] = kLetters[i];
  // Replaces the execute letter, so the capital shows that the execute bit is missing: 04644 gives
  // rwSr--r--.
  const auto special = [&](std::uint32_t bit, std::size_t at, char set, char unset) {
    if (mode & bit) out[at] = (mode & kBits[at]) ? set : unset;
  };
  special(04000, 2, 's', 'S');
  special(02000, 5, 's', 'S');
  special(01000, 8, 't', 'T');
  return out;
}

std::string format_file_time(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // Fails when the year does not fit in tm_year.
  if (!::localtime_r(&t, &local)) return {};
  char out[64];
  std::snprintf(out, sizeof out, "%lld/%d/%d %d:%02d:%02d", local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return out;
}

}  // namespace korvane::explorer

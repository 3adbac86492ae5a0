#pragma once

// Semantic versions: the strict text form (major.minor.patch, an optional pre-release after
// "-" and build metadata after "+"), its display, and one total order: precedence first,
// then the build metadata, so that two different versions never compare equal.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::update {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;
  std::vector<std::string> build;

  friend bool operator==(const SemVer&, const SemVer&) = default;
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
};

// The error says what is wrong in words ("unexpected character 'x' in the minor version").
std::expected<SemVer, std::string> parse_semver(std::string_view text);

std::string to_string(const SemVer& version);

}  // namespace korvane::update

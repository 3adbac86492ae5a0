#pragma once

// Recognises the operating system of a server from the output of at most two
// short probe commands run one after the other.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::ssh {

inline constexpr std::size_t kOsProbeOutputCap = 8192;

struct OsDetector {
  std::string output;      // the current probe's output, at most kOsProbeOutputCap bytes
  std::uint8_t stage = 0;  // 0 first probe due, 1 second probe due, 2 finished
};

struct OsDetection {
  enum class Kind : std::uint8_t { Found, Next, Unrecognised };
  Kind kind = Kind::Unrecognised;
  std::string name;  // Found
};

// The command the current stage runs, or nothing once finished.
std::optional<std::string_view> os_probe_command(const OsDetector& detector);

// Keeps what fits under the cap and drops the rest.
void append_capped(OsDetector& detector, std::string_view bytes);

// Reads the finished probe's output, empties it and moves to the next stage.
OsDetection detect_remote_os(OsDetector& detector);

// The recognised name for an os-release identifier, compared exactly.
std::optional<std::string> match_os_name(std::string_view text);

// White space off both ends, then quotation marks off the start and the end.
std::string_view strip_quotes(std::string_view text);

}  // namespace korvane::ssh

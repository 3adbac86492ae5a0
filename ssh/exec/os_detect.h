#pragma once

// Recognises the operating system of a server from the output of two probe
// commands run one after the other.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::ssh {

struct OsDetector {
  std::string output;      // the current probe's output, at most 8192 bytes
  std::uint8_t stage = 0;  // 0 first probe due, 1 second probe due, 2 finished
};

// The probe command of the detector's current stage; empty when finished.
std::string_view os_probe_command(const OsDetector& detector);

void append_capped(OsDetector& detector, std::string_view bytes);

struct OsDetection {
  enum class Kind : std::uint8_t { Found, Next, Unrecognised };
  Kind kind = Kind::Unrecognised;
  std::string name;  // Found
};

// Reads the ended probe's output, empties it and moves to the next stage.
OsDetection detect_remote_os(OsDetector& detector);

std::optional<std::string> match_os_name(std::string_view text);
std::string strip_quotes(std::string_view text);

}  // namespace korvane::ssh

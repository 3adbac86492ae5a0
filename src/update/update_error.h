#pragma once

// The one error of every update operation. A reason is looked up in the UI language of
// the moment it arises and kept; the sentence around it is looked up each time it is shown.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace korvane::update {

struct UpdateError {
  enum class Kind : std::uint8_t {
    Network,  // reason
    Http,     // status
    Stalled,
    BadSignature,
    BadManifest,  // reason
    Corrupt,
    NoSpace,
    Disk,     // reason
    Install,  // reason
    Cancelled,
    BrokenOff,  // reason: the server answered, and its answer ended short or wrong
  };
  Kind kind = Kind::Network;
  std::string reason;
  std::uint16_t status = 0;

  static UpdateError of(Kind kind, std::string reason = {}) { return UpdateError{kind, std::move(reason), 0}; }
  static UpdateError http(std::uint16_t status) { return UpdateError{Kind::Http, {}, status}; }
};

// The error's sentence in the current UI language.
std::string describe_update_error(const UpdateError& error);

// A catalog text in the current UI language; the key itself when no catalog holds it.
std::string update_text(std::string_view key);

// The system's text for an error number: "No space left on device (os error 28)".
std::string os_error_text(int code);

// A failed write or flush of an update file: a full disk or an exhausted quota is
// NoSpace, anything else Disk.
UpdateError write_error_to_update_error(std::error_code error);
// Any other failed file operation: Disk.
UpdateError file_error_to_update_error(std::error_code error);

}  // namespace korvane::update

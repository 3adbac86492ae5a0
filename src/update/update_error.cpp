/*
 * Turns update errors into sentences and system error codes into update errors. A sentence comes
 * from the catalog by the error's kind, with the status or the reason filled in where that kind
 * carries one. The two converters build on each other: the one for writes picks out a lack of
 * space and hands everything else to the one for files.
 */
#include "update/update_error.h"

#include <cerrno>
#include <cstring>

#include "i18n/lookup.h"

namespace korvane::update {
namespace {

// Indexed by the numeric value of UpdateError::Kind, so the order must match the enum: Stalled is
// 2 and finds "update.error.stalled". A new kind needs its key at the same position.
constexpr std::string_view kKeys[] = {
    "update.error.network",      "update.error.http",      "update.error.stalled",    "update.error.bad_signature",
    "update.error.bad_manifest", "update.error.corrupt",   "update.error.no_space",   "update.error.disk",
    "update.error.install",      "update.error.cancelled", "update.error.broken_off",
};

}  // namespace

std::string update_text(std::string_view key) {
  const auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  return hit ? std::string(hit->text) : std::string(key);
}

std::string describe_update_error(const UpdateError& error) {
  const std::string sentence = update_text(kKeys[static_cast<std::size_t>(error.kind)]);
  switch (error.kind) {
    case UpdateError::Kind::Http: {
      const std::string status = std::to_string(error.status);
      return i18n::fill_placeholders(sentence, {{"status", status}});
    }
    case UpdateError::Kind::Network:
    case UpdateError::Kind::BrokenOff:
    case UpdateError::Kind::BadManifest:
    case UpdateError::Kind::Disk:
    case UpdateError::Kind::Install: return i18n::fill_placeholders(sentence, {{"reason", error.reason}});
    default: return sentence;
  }
}

std::string os_error_text(int code) {
  char buffer[256];
  // This is the GNU form of strerror_r: it may return a fixed string and leave the buffer
  // untouched, so the returned pointer is what gets read.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

UpdateError write_error_to_update_error(std::error_code error) {
  // Only in these two categories is the value an errno number that can be compared with ENOSPC.
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    if (error.value() == ENOSPC || error.value() == EDQUOT) return UpdateError::of(UpdateError::Kind::NoSpace);
  }
  return file_error_to_update_error(error);
}

UpdateError file_error_to_update_error(std::error_code error) {
  const bool os = error.category() == std::generic_category() || error.category() == std::system_category();
  return UpdateError::of(UpdateError::Kind::Disk, os ? os_error_text(error.value()) : error.message());
}

}  // namespace korvane::update

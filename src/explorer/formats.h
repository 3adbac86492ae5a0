#pragma once

// Sizes, byte counts, permission bits and file times as the listing, the queue and the
// dialogs write them, and names made safe to show.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/shown_text.h"

namespace korvane::explorer {

// How the size column writes sizes; the settings and the actions keep their own copies.
enum class FileSizeFormat : std::uint8_t { Bytes, Kilobytes, Short };

// 1023 B, 1.0 KB, 99.9 KB, 100 KB, 1.0 MB ... TB, each unit 1024 of the one before.
std::string format_size(std::uint64_t bytes);
// Digits grouped by "," from the right, in every language: 1,234,567.
std::string format_byte_count(std::uint64_t bytes);
// The size column's text in `format`.
std::string format_size_detail(FileSizeFormat format, std::uint64_t bytes);
// rwxr-xr-x; set-id and sticky bits as s/S and t/T in the third letter of their triple.
std::string format_permissions(std::uint32_t mode);
// The local date and time, 2024/3/5 9:07:03; empty when the date cannot be shown.
std::string format_file_time(std::int64_t seconds);

// Names for a row, the path bar, the status line or a tooltip go through
// base::shown_text, so that a newline cannot break a row and U+202E cannot disguise an
// extension.
using base::shown_text;

}  // namespace korvane::explorer

/*
 * Checks the size, permission and time texts with tables of exact strings, mostly at the values
 * where rounding or the unit changes. The time test changes the process's time zone and puts it
 * back.
 */
#include "explorer/formats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace korvane::explorer {
namespace {

// The pairs 102348/102349 and 1048063/1048064 are one byte apart on either side of a change in
// decimals or unit.
TEST(Formats, ShortSizes) {
  struct Case {
    std::uint64_t bytes;
    std::string text;
  } cases[] = {
      {0, "0 B"},          {1023, "1023 B"},        {1024, "1.0 KB"},
      {1536, "1.5 KB"},    {102348, "99.9 KB"},   // the last below 99.95 KB
      {102349, "100 KB"},  {1048063, "1023 KB"},  // the last below 1023.5 KB
      {1048064, "1.0 MB"}, {1ull << 50, "1024 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
}

// Kilobytes round up: 1234567 / 1024 is about 1205.6, shown as 1,206, while 0 stays 0.
TEST(Formats, ByteCountsAndSizeColumns) {
  EXPECT_EQ(format_byte_count(0), "0");
  EXPECT_EQ(format_byte_count(999), "999");
  EXPECT_EQ(format_byte_count(1000), "1,000");
  EXPECT_EQ(format_byte_count(18446744073709551615ull), "18,446,744,073,709,551,615");
  struct Case {
    FileSizeFormat format;
    std::uint64_t bytes;
    std::string text;
  } cases[] = {
      {FileSizeFormat::Bytes, 1234567, "1,234,567 B"},  {FileSizeFormat::Kilobytes, 0, "0 KB"},
      {FileSizeFormat::Kilobytes, 1, "1 KB"},           {FileSizeFormat::Kilobytes, 1025, "2 KB"},
      {FileSizeFormat::Kilobytes, 1234567, "1,206 KB"}, {FileSizeFormat::Short, 1536, "1.5 KB"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_size_detail(c.format, c.bytes), c.text) << c.bytes;
}

// 0100644 carries file type bits, which must not affect the text.
TEST(Formats, Permissions) {
  struct Case {
    std::uint32_t mode;
    std::string text;
  } cases[] = {
      {0755, "rwxr-xr-x"},  {0100644, "rw-r--r--"}, {04755, "rwsr-xr-x"}, {04644, "rwSr--r--"},
      {02750, "rwxr-s---"}, {01644, "rw-r--r-T"},   {01777, "rwxrwxrwt"}, {0, "---------"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_permissions(c.mode), c.text) << std::oct << c.mode;
}

TEST(Formats, FileTimesInTheLocalZone) {
  const char* before = std::getenv("TZ");
  // Copies the value, since setenv may invalidate the pointer from getenv; later that pointer is
  // just tested for null, to tell an unset TZ from an empty one.
  const std::string kept = before ? before : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // EXPECT lets the test go on after a mismatch, so the zone is still restored.
  EXPECT_EQ(format_file_time(1709629623), "2024/3/5 9:07:03");
  EXPECT_EQ(format_file_time(0), "1970/1/1 0:00:00");
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  EXPECT_EQ(format_file_time(1709629623), "2024/3/5 18:07:03");
  if (before)
    ::setenv("TZ", kept.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace korvane::explorer

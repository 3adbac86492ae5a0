#include "serial/ports.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvane::serial {
namespace {

TEST(SerialPortList, SortsByPrefixThenNumberAndDropsRepeats) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {{"COM10", "COM2", "COM1"}, {"COM1", "COM2", "COM10"}},
      {{"COM1", "COM"}, {"COM", "COM1"}},
      {{"COM1", "COM01"}, {"COM01", "COM1"}},
      {{"USB0", "COM9"}, {"COM9", "USB0"}},
      {{"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyUSB1"}, {"/dev/ttyACM0", "/dev/ttyUSB1"}},
      {{"/dev/ttyS10", "/dev/ttyS9"}, {"/dev/ttyS9", "/dev/ttyS10"}},
      // A number past 64 bits counts as none and sorts first.
      {{"X1", "X99999999999999999999"}, {"X99999999999999999999", "X1"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sort_port_names(c.in), c.out);
}

TEST(SerialPortList, SortKeySplitsTrailingDigits) {
  auto k = serial_port_sort_key("ttyUSB12");
  EXPECT_EQ(k.prefix, "ttyUSB");
  EXPECT_EQ(k.number, 12u);
  EXPECT_FALSE(serial_port_sort_key("by-id-x").number);
  EXPECT_EQ(serial_port_sort_key("18446744073709551615").number, UINT64_MAX);
  EXPECT_FALSE(serial_port_sort_key("18446744073709551616").number);
}

TEST(SerialPortList, ListsOnlyDevicePathsThatExist) {
  for (const auto& name : list_serial_ports()) {
    EXPECT_TRUE(name.starts_with("/dev/")) << name;
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  }
}

}  // namespace
}  // namespace korvane::serial

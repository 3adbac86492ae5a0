/*
 * Checks the platform labels, the device order and the off source through the public functions
 * alone.
 */
#include "sync_service/sync_status.h"

#include <gtest/gtest.h>

namespace korvane::sync_service {
namespace {

TEST(PlatformLabel, NamesOnlyTheThreeIdsItKnows) {
  // Matching is case-sensitive: "Windows" passes by coming back unchanged, not by matching
  // "windows".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"windows", "Windows"}, {"macos", "macOS"},     {"linux", "Linux"},
      {"Windows", "Windows"}, {"freebsd", "freebsd"}, {"", ""},
  };
  for (const auto& [id, shown] : cases) EXPECT_EQ(platform_label(id), shown) << id;
}

TEST(DevicesInOrder, SortsByNameThenIdByteForByte) {
  // The last name starts with byte 0xC3, 195 unsigned, above 'l' at 108; compared as signed it
  // would be negative and sort first. The two "laptop" entries arrive as b, a, so only the id can
  // put them right.
  std::vector<SyncDevice> devices{{"b", "laptop", "linux", "1", 0, {}},
                                  {"z", "Laptop", "linux", "1", 0, {}},
                                  {"a", "laptop", "linux", "1", 0, {}},
                                  {"m", "desk", "linux", "1", 0, {}},
                                  {"c", "\xc3\xa9t\xc3\xa9", "linux", "1", 0, {}}};
  std::vector<std::string> ids;
  for (const auto& d : devices_in_order(devices)) ids.push_back(d.id);
  // Capitals before lower case, and a non-ASCII name after every ASCII one.
  EXPECT_EQ(ids, (std::vector<std::string>{"z", "m", "a", "b", "c"}));
}

TEST(SyncOff, ReadsTheKeychainEachTime) {
  bool keychain = false;
  // Captures by reference, so the flip below reaches the source already made.
  auto source = sync_off([&] { return keychain; });
  EXPECT_FALSE(source->status().available);
  EXPECT_FALSE(source->status().location.has_value());
  keychain = true;
  EXPECT_TRUE(source->status().available);
}

}  // namespace
}  // namespace korvane::sync_service

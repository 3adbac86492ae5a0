/*
 * Pins which records the frame reader accepts and the exact text it gives for those it refuses.
 * Refusals mostly start from one valid record with a single member changed, so a failure points at
 * that member's rule. Several limits are tried at the last accepted value and one step beyond it.
 * The id checks and the sort order of record keys are tested on their own.
 */
#include "sync/sync_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::sync {
namespace {

// A valid record with one member replaced (or removed, for a null value given as "-").
Json record_with(std::string_view member, const Json& value, bool remove = false) {
  Json record = Json::parse(R"({"kind":"host","id":"h-1_A","v":[5,2,"abcdefgh01234567"],"data":{"b":1,"a":2}})");
  // Removing a member and setting it to null are different inputs: an absent min_reader is
  // accepted, a null one is refused.
  if (remove) {
    record.erase(std::string(member));
  } else {
    record[std::string(member)] = value;
  }
  return record;
}

TEST(SyncRecordTest, ReadsAFullRecordAndKeepsUnknownMembersInOrder) {
  // Both numbers sit at their limit: 140737488355328 is 2^47 and 4294967295 is 2^32 - 1. The kind
  // "widget" has a valid form but is not a known one, so it reads as `other` instead of failing.
  const Json value =
      Json::parse(R"({"zeta":1,"kind":"widget","id":"w","v":[140737488355328,4294967295,"zzzzzzzzzzzzzzzz"],)"
                  R"("data":{"y":1,"x":2},"":"empty","min_reader":4294967295})");
  const auto record = read_record_envelope(value);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->kind.kind_case(), KindCase::other);
  EXPECT_EQ(record->version.clock, kMaxVersionClock);
  EXPECT_EQ(record->version.counter, UINT32_MAX);
  EXPECT_EQ(record->version.device.text, "zzzzzzzzzzzzzzzz");
  EXPECT_EQ(record->data->dump(), R"({"y":1,"x":2})");
  EXPECT_EQ(record->min_reader, UINT32_MAX);
  // The unknown members keep their input order although known ones stood between them.
  EXPECT_EQ(record->extra.dump(), R"({"zeta":1,"":"empty"})");
}

TEST(SyncRecordTest, ATombstoneIsDeletedTrueWithoutData) {
  // The data has to go first, since "deleted" beside "data" is refused.
  Json value = record_with("data", nullptr, true);
  value["deleted"] = true;
  const auto record = read_record_envelope(value);
  ASSERT_TRUE(record) << record.error();
  EXPECT_TRUE(record->deleted());
}

TEST(SyncRecordTest, EachBrokenRuleGivesItsMessage) {
  struct Case {
    Json value;
    std::string message;
  };
  const std::string no_data = "record h-1_A has no data";
  Json deleted_beside_data = record_with("deleted", true);
  Json deleted_false = record_with("data", nullptr, true);
  deleted_false["deleted"] = false;
  // The integer cases lie just outside their range: 140737488355329 is 2^47 + 1, 4294967296 is
  // 2^32, and -1 is below zero. 1e3 equals 1000 but is refused, because the parser stores it as a
  // floating-point number. The device texts have 15 characters, 17 characters and one capital
  // letter.
  std::vector<Case> cases = {
      {Json::array(), "a record is not an object"},
      {record_with("kind", "Host"), "a record has no valid kind"},
      {record_with("kind", std::string(33, 'a')), "a record has no valid kind"},
      {record_with("kind", 3), "a record has no valid kind"},
      {record_with("id", std::string(65, 'a')), "a record has no valid id"},
      {record_with("id", "a.b"), "a record has no valid id"},
      {record_with("id", "a b"), "a record has no valid id"},
      {record_with("v", Json::parse(R"([140737488355329,0,"abcdefgh01234567"])")), "a record has no valid version"},
      {record_with("v", Json::parse(R"([0,4294967296,"abcdefgh01234567"])")), "a record has no valid version"},
      {record_with("v", Json::parse(R"([1.5,0,"abcdefgh01234567"])")), "a record has no valid version"},
      {record_with("v", Json::parse(R"([1e3,0,"abcdefgh01234567"])")), "a record has no valid version"},
      {record_with("v", Json::parse(R"([-1,0,"abcdefgh01234567"])")), "a record has no valid version"},
      {record_with("v", Json::parse(R"([0,0,"abcdefgh0123456"])")), "a record has no valid version"},
      {record_with("v", Json::parse(R"([0,0,"abcdefgh012345678"])")), "a record has no valid version"},
      {record_with("v", Json::parse(R"([0,0,"Abcdefgh01234567"])")), "a record has no valid version"},
      {record_with("v", Json::parse(R"([0,0,"abcdefgh01234567",1])")), "a record has no valid version"},
      {deleted_beside_data, no_data},
      {deleted_false, no_data},
      {record_with("data", nullptr, true), no_data},
      {record_with("data", Json::array()), no_data},
      {record_with("min_reader", 4294967296ULL), "a record's min_reader is not a number"},
      {record_with("min_reader", -1), "a record's min_reader is not a number"},
      {record_with("min_reader", nullptr), "a record's min_reader is not a number"},
  };
  for (const auto& c : cases) {
    const auto record = read_record_envelope(c.value);
    // Stops the test when a record is wrongly accepted, because error() may not be called on a
    // result that holds a value. The dump shows which case it was.
    ASSERT_FALSE(record) << c.value.dump();
    EXPECT_EQ(record.error(), c.message) << c.value.dump();
  }
}

TEST(SyncRecordTest, IdsAndKeys) {
  EXPECT_TRUE(is_record_id(std::string(64, 'Z')));
  EXPECT_TRUE(parse_short_id("0123456789abcdef"));
  // Differs from the accepted text above only in the case of its last letter.
  EXPECT_FALSE(parse_short_id("0123456789abcdeF"));
  // Were ids compared first, b would sort before a, since "a" is less than "b". The first
  // comparison therefore shows that the kind has priority.
  const RecordKey a = make_record_key(*parse_record_kind("snippet"), "b");
  const RecordKey b = make_record_key(*parse_record_kind("snippet_category"), "a");
  const RecordKey c = make_record_key(*parse_record_kind("snippet"), "ba");
  EXPECT_LT(a, b);  // the kind decides first
  EXPECT_LT(a, c);  // a prefix id sorts first
}

}  // namespace
}  // namespace korvane::sync

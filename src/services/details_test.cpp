/*
 * Feeds made-up command outcomes and statuses to the detail functions and compares the resulting
 * English texts, including values at the edges of the memory units.
 */
#include <gtest/gtest.h>

#include "i18n/lookup.h"
#include "services/details.h"

namespace korvane::services {
namespace {

using terminal::exec_outcome::Error;
using terminal::exec_outcome::NoAnswer;
using terminal::exec_outcome::Output;

class ServiceDetails : public ::testing::Test {
 protected:
  i18n::ThreadLocaleOverride english_{i18n::Locale::En};
};

// std::get throws when the state is not a Message, so a wrong state fails the test as well.
std::string message_of(const auto& state) {
  return std::get<details_state::Message>(state).text;
}

TEST_F(ServiceDetails, Outcomes) {
  EXPECT_EQ(message_of(status_outcome(NoAnswer{})), "The terminal isn’t connected");
  EXPECT_EQ(message_of(status_outcome(Error{"channel refused"})), "Couldn’t load: channel refused");
  // Empty output holds no record, so there is no status to show.
  EXPECT_EQ(message_of(status_outcome(Output{""})), "Couldn’t read this service’s state");
  EXPECT_EQ(std::get<details_state::Loaded>(status_outcome(Output{"Id=a.service\nSubState=dead\n"})).status.sub_state,
            "dead");

  EXPECT_EQ(message_of(journal_outcome(Output{"\n\n"})), "No journal entries");
  EXPECT_EQ(message_of(journal_outcome(NoAnswer{})), "The terminal isn’t connected");
  // The blank first line and the indentation stay; only the white space at the end goes.
  EXPECT_EQ(std::get<details_state::Journal>(journal_outcome(Output{"\n  first\nlast \n\n"})).text, "\n  first\nlast");
}

TEST_F(ServiceDetails, Memory) {
  // 1023 and 1024 lie on both sides of the first unit; 1048575 rounds up to 1024.00 without moving
  // on to MB; 2^60 is past the last unit.
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {512, "512 B"},          {1023, "1023 B"},     {1024, "1.00 KB"},
      {1048575, "1024.00 KB"}, {1572864, "1.50 MB"}, {1ULL << 60, "1024.00 PB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_memory(bytes), text) << bytes;
}

TEST_F(ServiceDetails, Fields) {
  ServiceStatus status;
  // The fields not set here stand for what a host did not report.
  status.active_state = "active";
  status.inactive_enter_timestamp = "Sat 2026-12-26 09:59:58 UTC";
  status.unit_file_state = "enabled-runtime";
  status.memory_current = 1572864;
  status.exec_main_status = -2;
  const auto value = [](const std::vector<StatusField>& fields, std::string_view key) {
    for (const auto& f : fields)
      if (f.key == key) return f.value;
    return std::string("missing");
  };
  auto fields = status_fields(status);
  ASSERT_EQ(fields.size(), 11U);
  // An empty load state shows as nothing, not as a dash.
  EXPECT_EQ(value(fields, "services.field.load"), "");
  EXPECT_EQ(value(fields, "services.field.active"), "Active / ");
  EXPECT_EQ(value(fields, "services.field.boot"), "Enabled until reboot");
  EXPECT_EQ(value(fields, "services.field.memory"), "1.50 MB");
  EXPECT_EQ(value(fields, "services.field.exit_status"), "-2");
  EXPECT_EQ(value(fields, "services.field.main_pid"), "\u2014");
  // The unit is active, so the stop time set above is held back.
  EXPECT_EQ(value(fields, "services.field.stopped"), "\u2014");
  EXPECT_EQ(value(fields, "services.field.unit_file"), "\u2014");
  // Once stopped (or in a state of no known word) the stop time shows.
  for (const std::string_view state : {"failed", "weird"}) {
    status.active_state = std::string(state);
    EXPECT_EQ(value(status_fields(status), "services.field.stopped"), "Sat 2026-12-26 09:59:58 UTC") << state;
  }
  // The last pass left "weird", a word that gets the label of an inactive unit.
  EXPECT_EQ(value(status_fields(status), "services.field.active"), "Inactive / ");
}

}  // namespace
}  // namespace korvane::services

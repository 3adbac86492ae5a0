#include <gtest/gtest.h>

#include "services/list_rows.h"

namespace korvane::services {
namespace {

ServiceUnit unit(std::string id, std::string description, UnitActiveState active, bool custom = false) {
  return ServiceUnit{.id = std::move(id),
                     .description = std::move(description),
                     .unit_file_state = {},
                     .custom = custom,
                     .active = active};
}

const std::vector<ServiceUnit> kUnits{
    unit("app.service", "Our Web App", UnitActiveState::Active, true),
    unit("cron.service", "Regular background program processing daemon", UnitActiveState::Activating),
    unit("crashed.service", "", UnitActiveState::Failed),
    unit("odd.service", "", UnitActiveState::Other),
    unit("ssh.service", "OpenBSD Secure Shell server", UnitActiveState::Inactive),
};

TEST(ServiceList, CountsFollowTheSearchNotTheFilter) {
  using Counts = std::array<std::size_t, kFilterCount>;
  EXPECT_EQ(filter_counts(kUnits, ""), (Counts{5, 2, 2, 1}));
  EXPECT_EQ(filter_counts(kUnits, search_needle("  WEB ")), (Counts{1, 1, 0, 0}));
  EXPECT_EQ(filter_counts(kUnits, search_needle("   ")), (Counts{5, 2, 2, 1}));
  // Inside the name as well as the description.
  EXPECT_EQ(filter_counts(kUnits, search_needle("Rash")), (Counts{1, 0, 0, 1}));
  EXPECT_EQ(filter_counts(kUnits, "nothing"), (Counts{0, 0, 0, 0}));
}

TEST(ServiceList, EntriesInTwoGroups) {
  using K = ListEntry::Kind;
  EXPECT_EQ(list_entries(kUnits, ServiceFilter::All, ""), (std::vector<ListEntry>{{K::CustomHeader, 0, 1},
                                                                                  {K::Unit, 0},
                                                                                  {K::SystemHeader, 0, 4},
                                                                                  {K::Unit, 1},
                                                                                  {K::Unit, 2},
                                                                                  {K::Unit, 3},
                                                                                  {K::Unit, 4}}));
  EXPECT_EQ(list_entries(kUnits, ServiceFilter::Stopped, ""),
            (std::vector<ListEntry>{{K::SystemHeader, 0, 2}, {K::Unit, 3}, {K::Unit, 4}}));
  EXPECT_EQ(list_entries(kUnits, ServiceFilter::Running, "app"),
            (std::vector<ListEntry>{{K::CustomHeader, 0, 1}, {K::Unit, 0}}));
  EXPECT_TRUE(list_entries(kUnits, ServiceFilter::Failed, "ssh").empty());
}

TEST(ServiceList, CommandsByState) {
  using C = ServiceCommand;
  using S = UnitActiveState;
  const std::pair<S, std::vector<C>> cases[] = {
      {S::Active, {C::Stop, C::Restart}},
      {S::Reloading, {C::Stop, C::Restart}},
      {S::Activating, {C::Stop, C::Restart}},
      {S::Deactivating, {C::Stop, C::Restart}},
      {S::Inactive, {C::Start}},
      {S::Failed, {C::Start}},
      {S::Other, {C::Start}},
  };
  for (const auto& [state, commands] : cases) {
    const auto got = state_commands(state);
    EXPECT_EQ(std::vector<C>(got.begin(), got.end()), commands) << int(state);
  }
  EXPECT_EQ(boot_command("enabled-runtime"), C::Disable);
  EXPECT_EQ(boot_command("disabled"), C::Enable);
  EXPECT_EQ(boot_command("static"), std::nullopt);
}

}  // namespace
}  // namespace korvane::services

// What a verified manifest offers an installation, by version, rollout, platform and
// minimum version.
#include "update/release_choice.h"

#include <gtest/gtest.h>

namespace korvane::update {
namespace {

SemVer version_of(std::string_view text) {
  return parse_semver(text).value();
}

// Listed in the order of the alternatives of ReleaseChoice, because the table test casts the
// variant's index() to this type. Reordering one without the other makes the rows compare against
// the wrong outcome.
enum class Offer { Nothing, Release, Manual };

// Each asset gets a single address built from its key; its other two values are fillers that the
// choice copies without reading. An absent `minimum` leaves minimum_version unset, which rules out
// a manual release.
Manifest manifest(std::string_view version, double rollout, std::optional<std::string_view> minimum,
                  std::vector<std::string> assets, std::vector<std::string> installers) {
  Manifest m;
  m.version = version_of(version);
  m.rollout = rollout;
  if (minimum) m.minimum_version = version_of(*minimum);
  for (auto& key : assets) m.assets[key] = Asset{{"https://h/" + key}, "00", 7};
  for (auto& key : installers) m.installers[key] = "https://h/install/" + key;
  m.notes = "notes";
  return m;
}

// Several rows pit two rules against each other. In the portable row 0.1.22 is below the minimum
// 0.2.0, which alone would mean Manual, but the portable key has only an installer and no asset,
// so the result is Nothing.
TEST(ReleaseChoice, Table) {
  const std::string linux_key = "linux-x86_64";
  const std::string portable = "linux-x86_64-portable";
  const struct {
    const char* name;
    Manifest m;
    std::string running;
    std::string key;
    // Compared strictly with the rollout: 0.3 against 0.3 gets nothing, 0.2999 gets the release,
    // and a rollout of 0 turns away even 0.
    double r;
    Offer offer;
  } cases[] = {
      {"same version", manifest("0.1.22", 1, {}, {linux_key}, {}), "0.1.22", linux_key, 0, Offer::Nothing},
      {"older version", manifest("0.1.21", 1, {}, {linux_key}, {}), "0.1.22", linux_key, 0, Offer::Nothing},
      {"pre-release of a later patch", manifest("0.1.23-beta.1", 1, {}, {linux_key}, {}), "0.1.22", linux_key, 0.5,
       Offer::Release},
      {"pre-release of the running version", manifest("0.1.22-rc.1", 1, {}, {linux_key}, {}), "0.1.22", linux_key, 0,
       Offer::Nothing},
      {"rollout equal to r", manifest("0.2.0", 0.3, {}, {linux_key}, {}), "0.1.22", linux_key, 0.3, Offer::Nothing},
      {"r just below the rollout", manifest("0.2.0", 0.3, {}, {linux_key}, {}), "0.1.22", linux_key, 0.2999,
       Offer::Release},
      {"rollout 0", manifest("0.2.0", 0, {}, {linux_key}, {}), "0.1.22", linux_key, 0, Offer::Nothing},
      {"no asset for the portable build", manifest("0.2.0", 1, "0.2.0", {linux_key}, {portable}), "0.1.22", portable, 0,
       Offer::Nothing},
      {"below the minimum, no installer address", manifest("0.2.0", 1, "0.1.30", {linux_key}, {}), "0.1.22", linux_key,
       0, Offer::Manual},
      {"minimum equal to the running version", manifest("0.2.0", 1, "0.1.22", {linux_key}, {}), "0.1.22", linux_key, 0,
       Offer::Release},
      {"installer without an asset", manifest("0.2.0", 1, {}, {}, {linux_key}), "0.1.22", linux_key, 0, Offer::Nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto choice = choose_update_release(c.m, version_of(c.running), c.key, c.r);
    EXPECT_EQ(static_cast<Offer>(choice.index()), c.offer);
  }
}

TEST(ReleaseChoice, ReleaseCarriesTheAssetAndTheInstaller) {
  const auto choice = choose_update_release(manifest("0.2.0", 1, {}, {"linux-x86_64"}, {"linux-x86_64"}),
                                            version_of("0.1.22"), "linux-x86_64", 0.9);
  // Ends the test here on another outcome; std::get below would throw instead.
  ASSERT_TRUE(std::holds_alternative<Release>(choice));
  const auto& r = std::get<Release>(choice);
  EXPECT_EQ(r.asset.urls, std::vector<std::string>{"https://h/linux-x86_64"});
  EXPECT_EQ(r.installer, "https://h/install/linux-x86_64");
  EXPECT_EQ(r.notes, "notes");
}

}  // namespace
}  // namespace korvane::update

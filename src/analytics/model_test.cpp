/*
 * Tests the saved state, the counting period, the events made from messages and their JSON form,
 * then the sender that delivers them. Times are mostly fixed Unix seconds, so borders of periods,
 * days and sessions can be hit exactly. The sender runs against a client with scripted answers,
 * and files go to temporary directories.
 */
#include "analytics/model.h"

#include <gtest/gtest.h>

#include <fstream>

#include "analytics/sender.h"
#include "https/https_request.h"
#include "build_info/build_info.h"
#include "testsupport/temp_dir.h"

namespace korvane::analytics {
namespace {
namespace fs = std::filesystem;
using std::chrono::seconds;

Clock::time_point at(std::int64_t s) {
  return Clock::time_point(seconds(s));
}

State load_text(const std::string& text) {
  testsupport::TempDir dir("korvane-analytics");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(dir.path() / "analytics.json") << text;
  return load_analytics_state(dir.path() / "analytics.json");
}

TEST(AnalyticsState, FileTextAndWhatLoadingKeeps) {
  State state;
  // Given out of order on purpose: the map sorts by name, so "sftp" comes first in the text.
  state.counting = Tally{100, 160, {{"ssh", 3}, {"sftp", 2}}};
  const std::string text = analytics_state_text(state);
  EXPECT_EQ(text,
            R"({"installed":false,"counting":{"since":100,"last":160,"counts":{"sftp":2,"ssh":3}},"unsent":null})");
  EXPECT_EQ(load_text(text), state);

  struct Case {
    const char* name;
    std::string text;
    State expected;
  };
  State installed;
  installed.installed = true;
  State ssh_only;
  ssh_only.unsent = Tally{1, 2, {{"ssh", 3}}};
  // The spoiled files with a valid "installed":true still expect the default state, which shows
  // that no part of a damaged file is kept.
  const Case cases[] = {
      {"only installed", R"({"installed":true})", installed},
      {"unknown counters are dropped", R"({"unsent":{"since":1,"last":2,"counts":{"ssh":3,"gone":9}}})", ssh_only},
      {"a tally of unknown counters only is none", R"({"counting":{"since":1,"last":2,"counts":{"gone":9}}})", {}},
      {"a tally without last spoils the file", R"({"installed":true,"counting":{"since":1,"counts":{}}})", {}},
      {"a repeated key spoils the file", R"({"installed":true,"installed":true})", {}},
      {"trailing text spoils the file", R"({"installed":true} x)", {}},
      {"a wrong type spoils the file", R"({"installed":"yes"})", {}},
      {"not JSON", "{", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(load_text(c.text), c.expected) << c.name;

  testsupport::TempDir dir("korvane-analytics");
  EXPECT_EQ(load_analytics_state(dir.path() / "analytics.json"), State{}) << "no file";
  // "sub" does not exist yet, so this also covers making the directory.
  save_analytics_state(dir.path() / "sub" / "analytics.json", state);
  EXPECT_EQ(load_analytics_state(dir.path() / "sub" / "analytics.json"), state);
  EXPECT_FALSE(fs::exists(dir.path() / "sub" / "analytics.json.tmp"));
}

TEST(AnalyticsState, CountsRollIntoUnsentAfterFourHours) {
  AnalyticsModel m;
  count_usage(m, UsageCounter::Ssh, at(1000));
  count_usage(m, UsageCounter::Ssh, at(1001));
  ASSERT_TRUE(m.state.counting);
  EXPECT_EQ(*m.state.counting, (Tally{1000, 1001, {{"ssh", 2}}}));
  // Earlier than the period's start as well, yet `since` stays at 1000, as the roll at exactly
  // 1000 + 14400 below shows.
  count_usage(m, UsageCounter::Sftp, at(900));  // the clock went back
  EXPECT_EQ(m.state.counting->last, 1001);
  roll_usage_period(m, at(1000 + kUsagePeriodSeconds - 1));
  EXPECT_TRUE(m.state.counting) << "one second short of the period";
  // Chosen so that each side of the merge matters: 10 and 2000 are the outer times, and adding two
  // to UINT64_MAX - 1 would wrap round without saturation.
  m.state.unsent = Tally{10, 2000, {{"ssh", UINT64_MAX - 1}}};
  roll_usage_period(m, at(1000 + kUsagePeriodSeconds));
  EXPECT_FALSE(m.state.counting);
  EXPECT_EQ(*m.state.unsent, (Tally{10, 2000, {{"sftp", 1}, {"ssh", UINT64_MAX}}})) << "merged, saturating";
  EXPECT_TRUE(m.dirty);
}

TEST(AnalyticsEvents, PropsBucketsAndTheEventsOfMessages) {
  UsageProperties p;
  p.appearance = "dark";
  // The four amounts cover four of the five buckets, with 21 and 101 the lowest values of theirs;
  // the 20 checked below is the highest of "6-20".
  p.hosts = 4;
  p.credentials = 0;
  p.forwards = 21;
  p.snippets = 101;
  const auto props = build_event_props(p);
  EXPECT_EQ(props.size(), 17u);
  EXPECT_EQ(props.begin().key(), "arch");
  EXPECT_EQ(props["hosts"], "1-5");
  EXPECT_EQ(props["credentials"], "0");
  EXPECT_EQ(props["forwards"], "21-100");
  EXPECT_EQ(props["snippets"], "100+");
  EXPECT_EQ(usage_bucket(20), "6-20");

  AnalyticsModel m;
  m.random = [] { return 7; };
  // 01:00 UTC on day 20000, so 23 hours later is exactly midnight, the first moment of the next
  // day.
  const auto day = at(20000 * 86400 + 3600);
  handle_analytics_message(m, Started{p}, day);
  ASSERT_EQ(m.queue.size(), 2u);
  EXPECT_EQ(m.queue[0].name, "app_installed");
  EXPECT_EQ(m.queue[1].name, "app_started");
  EXPECT_EQ(m.queue[0].session_id, m.queue[1].session_id);
  // The LL suffix makes the product 64 bits wide; the id is "172800360000000007".
  EXPECT_EQ(m.queue[0].session_id, std::to_string((20000LL * 86400 + 3600) * 100000000 + 7));
  handle_analytics_message(m, Active{p}, day + seconds(60));
  EXPECT_EQ(m.queue.size(), 2u) << "the start day had its event";
  handle_analytics_message(m, Active{p}, day + std::chrono::hours(23));
  EXPECT_EQ(m.queue.back().name, "app_active");
  // The ignored Active message queued nothing and so did not renew the session, whose last use is
  // still the start.
  EXPECT_NE(m.queue.back().session_id, m.queue[0].session_id) << "more than an hour later";
  // Opens a counting period, so that switching off has both tallies and a filled queue to clear.
  handle_analytics_message(m, Count{UsageCounter::NoticeBell}, day);
  m.state.unsent = Tally{1, 2, {{"ssh", 1}}};
  handle_analytics_message(m, SetEnabled{false}, day);
  EXPECT_TRUE(m.queue.empty());
  EXPECT_FALSE(m.state.counting);
  EXPECT_FALSE(m.state.unsent);

  // One more than the limit, so exactly "e0" is pushed out.
  for (int i = 0; i < 51; ++i) enqueue_usage_event(m, "e" + std::to_string(i), {}, day);
  EXPECT_EQ(m.queue.size(), kQueueLimit);
  EXPECT_EQ(m.queue.front().name, "e1");
}

TEST(AnalyticsEvents, TheUsageEventAndTheWireForm) {
  AnalyticsModel m;
  const auto now = at(1'700'000'000);
  // Two days back is beyond the age limit of 82800 seconds, and the zero count checks that such
  // names are skipped.
  m.state.unsent = Tally{1, 1'700'000'000 - 2 * 86400, {{"ssh", 2}, {"sftp", 0}}};
  auto usage = build_usage_event(m, now);
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->timestamp, now - seconds(82800)) << "clamped to 23 hours back";
  EXPECT_EQ(usage->props.dump(), R"({"ssh":2})") << "zero counts are left out";
  m.state.unsent->last = 1'800'000'000;
  EXPECT_EQ(build_usage_event(m, now)->timestamp, now) << "one from the future carries now";

  // Five milliseconds need padding to three digits in the timestamp.
  UsageEvent e{"42", {{"ssh", 2}}, "usage", at(1'700'000'000) + std::chrono::milliseconds(5)};
  const auto json = event_json(e, {"Linux", std::string(120, 'v')});
  EXPECT_EQ(json["timestamp"], "2023-11-14T22:13:20.005Z");
  EXPECT_EQ(json["systemProps"]["osVersion"].get<std::string>().size(), 100u);
  EXPECT_EQ(json["systemProps"]["sdkVersion"], "korvane@" + std::string(build_info().version));
  EXPECT_EQ(json.begin().key(), "timestamp");
  // With an empty version there must be no stray space after the system's name.
  EXPECT_EQ(format_user_agent("Linux", ""),
            "Korvane/" + std::string(build_info().version) + " (Linux; " + https::kBuildArch + ")");
}

TEST(AnalyticsSender, KeysRetryDelaysAndBatches) {
  const fs::path dir = "/nonexistent";
  EXPECT_TRUE(create_analytics_config(dir, "A-US-9034471739", ""));
  EXPECT_TRUE(create_analytics_config(dir, "A-EU-1", ""));
  for (const char* bad : {"A-XX-1", "B-US-1", "A-US-1x", "A-US-1-2", "A-US-", ""})
    EXPECT_FALSE(create_analytics_config(dir, bad, "")) << bad;
  EXPECT_FALSE(create_analytics_config(dir, "A-US-1", "http://127.0.0.1:9/api/v0/events")) << "https only";
  EXPECT_TRUE(create_analytics_config(dir, "A-US-1", "https://127.0.0.1:9/api/v0/events"));

  // The delay doubles from 60 seconds with each failure. The ninth is 15360; the tenth would be
  // 30720 and is held at 21600, where it stays.
  const std::int64_t delays[] = {60, 120, 240, 480, 960, 1920, 3840, 7680, 15360, 21600, 21600};
  for (std::uint32_t i = 0; i < std::size(delays); ++i) EXPECT_EQ(retry_delay(i + 1).count(), delays[i]) << i;

  // A client that answers as told and keeps what it got.
  struct Client : UsageClient {
    std::vector<SendOutcome> answers;
    std::vector<nlohmann::json> bodies;
    SendOutcome send_usage_event(std::string_view body, std::string_view) override {
      bodies.push_back(nlohmann::json::parse(body));
      // Each call uses up one answer, and front() needs one to be there, so `answers` must cover
      // every expected request.
      auto a = answers.front();
      answers.erase(answers.begin());
      return a;
    }
  };
  auto client = std::make_shared<Client>();
  testsupport::TempDir temp("korvane-analytics");
  AnalyticsConfig config{temp.path() / "analytics.json", client, nullptr};
  AnalyticsModel m;
  const auto now = Clock::now();
  // Named as the install event so that its acceptance can be seen in the saved file later.
  for (int i = 0; i < 30; ++i) enqueue_usage_event(m, "app_installed", {}, now);
  client->answers = {SendOutcome::Retry, SendOutcome::Sent, SendOutcome::Sent};
  send_pending_usage(m, config, {}, "agent", now);
  EXPECT_EQ(m.queue.size(), 30u) << "nothing leaves on a retry";
  EXPECT_EQ(m.failures, 1u);
  // The same `now` lies before the retry time, so no request is made and the second answer stays
  // unused.
  send_pending_usage(m, config, {}, "agent", now);
  EXPECT_EQ(client->bodies.size(), 1u) << "backing off";
  // Ends the back-off by hand instead of moving the clock.
  m.retry_at.reset();
  m.state.unsent = Tally{1, 2, {{"ssh", 1}}};
  send_pending_usage(m, config, {}, "agent", now);
  ASSERT_EQ(client->bodies.size(), 2u);
  EXPECT_EQ(client->bodies[1].size(), 25u);
  EXPECT_EQ(client->bodies[1].back()["eventName"], "usage") << "24 queued, then the counts";
  // A batch holds 25 events and the counts take one place, so 24 of the 30 leave the queue.
  EXPECT_EQ(m.queue.size(), 6u);
  EXPECT_FALSE(m.state.unsent);
  // Read back from disk, so this proves that sending saved the state, not just that the model
  // changed.
  EXPECT_TRUE(load_analytics_state(config.state_file).installed) << "the install event was accepted";
  EXPECT_EQ(m.failures, 0u);
  // The counts are gone by now, so this batch is just the six events left.
  send_pending_usage(m, config, {}, "agent", now);
  EXPECT_EQ(client->bodies[2].size(), 6u);
  EXPECT_TRUE(m.queue.empty());
}

}  // namespace
}  // namespace korvane::analytics

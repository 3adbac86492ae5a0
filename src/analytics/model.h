#pragma once

// The analytics thread's own state: "analytics.json" (whether the install event was
// accepted, the feature counts of the open period and those not yet delivered), the
// queue of events waiting to go out and the session. Only the analytics thread touches
// any of it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "analytics/usage.h"

namespace korvane::analytics {

using Clock = std::chrono::system_clock;

struct Tally {
  std::int64_t since = 0;                       // Unix seconds of the period's first count
  std::int64_t last = 0;                        // of its latest; never decreases
  std::map<std::string, std::uint64_t> counts;  // ascending byte order of the name
  bool operator==(const Tally&) const = default;
};

struct State {
  bool installed = false;
  std::optional<Tally> counting;
  std::optional<Tally> unsent;
  bool operator==(const State&) const = default;
};

// Never fails: a missing or unreadable file is the default state.
State load_analytics_state(const std::filesystem::path& path);
// Compact, through "analytics.json.tmp"; failures are silent.
void save_analytics_state(const std::filesystem::path& path, const State& state);
std::string analytics_state_text(const State& state);

inline constexpr std::int64_t kUsagePeriodSeconds = 14400;
inline constexpr std::size_t kQueueLimit = 50;
// Events older than this are not sent.
inline constexpr std::int64_t kEventMaxAgeSeconds = 82800;

struct UsageEvent {
  std::string session_id;
  nlohmann::ordered_json props;
  std::string name;
  Clock::time_point timestamp;
};

struct AnalyticsSession {
  std::string id;
  std::optional<Clock::time_point> last;
};

struct AnalyticsModel {
  State state;
  std::deque<UsageEvent> queue;
  AnalyticsSession session;
  std::optional<std::chrono::sys_days> last_active_day;
  std::optional<Clock::time_point> retry_at;
  std::uint32_t failures = 0;
  bool dirty = false;
  // The session id's random part; a test may fix it.
  std::function<std::uint64_t()> random = nullptr;
};

void count_usage(AnalyticsModel& model, UsageCounter counter, Clock::time_point now);
void roll_usage_period(AnalyticsModel& model, Clock::time_point now);
void clear_usage(AnalyticsModel& model);

// "0", "1-5", "6-20", "21-100" or "100+".
std::string_view usage_bucket(std::uint64_t n);
nlohmann::ordered_json build_event_props(const UsageProperties& props);

void handle_analytics_message(AnalyticsModel& model, const AnalyticsMessage& message, Clock::time_point now);
void enqueue_usage_event(AnalyticsModel& model, std::string name, nlohmann::ordered_json props, Clock::time_point now);
std::string current_session_id(AnalyticsModel& model, Clock::time_point now);

// The "usage" event of the undelivered counts; none without any.
std::optional<UsageEvent> build_usage_event(AnalyticsModel& model, Clock::time_point now);

struct SystemProps {
  std::string os_name;
  std::string os_version;
};
// One event as the service takes it.
nlohmann::ordered_json event_json(const UsageEvent& event, const SystemProps& system);

}  // namespace korvane::analytics

/*
 * Turns messages about the app's use into queued events and into feature counts that survive a
 * restart. Counts gather in state.counting, move to state.unsent when their period is over, and
 * are rendered from there as one "usage" event; start and activity messages go straight to the
 * queue. The functions share one AnalyticsModel without a lock. Queue and session live in memory
 * only, and a change to the counts merely raises dirty: writing the file is a separate call.
 */
#include "analytics/model.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "base/atomic_file.h"
#include "base/saturating.h"
#include "https/https_request.h"
#include "build_info/build_info.h"

namespace korvane::analytics {
namespace {

using nlohmann::json;

std::int64_t seconds_of(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Null and a tally without known counters both give nullopt. A missing key or a wrong type throws,
// which load_analytics_state() turns into the default state.
std::optional<Tally> read_tally(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_object()) throw std::invalid_argument("tally");
  Tally tally;
  tally.since = value.at("since").get<std::int64_t>();
  tally.last = value.at("last").get<std::int64_t>();
  const json& counts = value.at("counts");
  if (!counts.is_object()) throw std::invalid_argument("counts");
  for (const auto& [name, count] : counts.items()) {
    // Read before the name is looked up, so a count of the wrong type spoils the file even under
    // an unknown name.
    const auto n = count.get<std::uint64_t>();
    // Counters this program no longer knows lose their counts.
    if (find_usage_counter(name)) tally.counts[name] = n;
  }
  if (tally.counts.empty()) return std::nullopt;
  return tally;
}

json tally_json(const std::optional<Tally>& tally) {
  if (!tally) return nullptr;
  json counts = json::object();
  for (const auto& [name, n] : tally->counts) counts[name] = n;
  return json{{"since", tally->since}, {"last", tally->last}, {"counts", counts}};
}

// The result spans both periods. A name missing in `to` starts from the zero that operator[]
// inserts.
void merge_into(Tally& to, const Tally& from) {
  to.since = std::min(to.since, from.since);
  to.last = std::max(to.last, from.last);
  for (const auto& [name, n] : from.counts) to.counts[name] = base::saturating_add(to.counts[name], n);
}

std::string utc_text(Clock::time_point t) {
  // Floor, unlike a cast, also rounds times before 1970 down, so the time of day below is never
  // negative.
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(t);
  const auto day = std::chrono::floor<std::chrono::days>(ms);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(ms - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()));
  std::string out(text);
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03lld", static_cast<long long>(time.subseconds().count()));
  // The fraction goes in before the closing Z: "22:13:20Z" with 5 ms becomes "22:13:20.005Z".
  out.insert(out.size() - 1, fraction);
  return out;
}

std::string first_chars(std::string_view text, std::size_t n) {
  // Counts characters (UTF-8 lead bytes), not bytes.
  std::size_t chars = 0, at = 0;
  // Stops at the lead byte of character n + 1, so the last character kept is whole. For "aéb" and
  // n = 2 the loop breaks at byte 3 and returns the three bytes of "aé".
  for (; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      if (chars == n) break;
      ++chars;
    }
  }
  return std::string(text.substr(0, at));
}

}  // namespace

// All or nothing: damage in one tally also loses `installed`, and the next Started message then
// queues "app_installed" again.
State load_analytics_state(const std::filesystem::path& path) {
  auto bytes = base::read_file(path);
  if (!bytes) return {};
  try {
    // Repeated keys make the file unreadable, like any other damage.
    bool repeated = false;
    // One set of keys for each object still open, so "since" may stand in both tallies but not
    // twice in one.
    std::vector<std::set<std::string>> seen;
    const auto check = [&](int depth, json::parse_event_t event, json& parsed) {
      if (event == json::parse_event_t::object_start)
        seen.emplace_back();
      else if (event == json::parse_event_t::object_end)
        seen.pop_back();
      else if (event == json::parse_event_t::key && !seen.empty() &&
               !seen.back().insert(parsed.get<std::string>()).second)
        repeated = true;
      (void)depth;
      // True keeps the parsed value; the callback only watches and drops nothing.
      return true;
    };
    const json doc = json::parse(*bytes, check);
    if (repeated || !doc.is_object()) return {};
    State state;
    if (auto it = doc.find("installed"); it != doc.end()) state.installed = it->get<bool>();
    if (auto it = doc.find("counting"); it != doc.end()) state.counting = read_tally(*it);
    if (auto it = doc.find("unsent"); it != doc.end()) state.unsent = read_tally(*it);
    return state;
  } catch (const std::exception&) {
    return {};
  }
}

// Built by hand because nlohmann's plain object sorts its keys: dumping a whole tally would put
// "counts" before "since".
std::string analytics_state_text(const State& state) {
  // The keys in this order; within a tally nlohmann's object keeps byte order.
  std::string out = "{\"installed\":";
  out += state.installed ? "true" : "false";
  const auto tally = [](const std::optional<Tally>& t) {
    if (!t) return std::string("null");
    std::string s = "{\"since\":" + std::to_string(t->since) + ",\"last\":" + std::to_string(t->last) + ",\"counts\":";
    s += tally_json(t).at("counts").dump();
    return s + "}";
  };
  out += ",\"counting\":" + tally(state.counting);
  out += ",\"unsent\":" + tally(state.unsent);
  return out + "}";
}

void save_analytics_state(const std::filesystem::path& path, const State& state) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // An existing directory is no error, so this returns only when the directory cannot be made.
  if (ec) return;
  (void)base::write_file_atomically(path, analytics_state_text(state), ".tmp");
}

// The first count opens the period and fixes `since`; later ones leave it alone. It doesn't close
// a period that has run out, which is left to roll_usage_period().
void count_usage(AnalyticsModel& model, UsageCounter counter, Clock::time_point now) {
  const std::int64_t s = seconds_of(now);
  auto& counting = model.state.counting;
  if (!counting) counting = Tally{s, s, {}};
  auto& n = counting->counts[std::string(usage_counter_name(counter))];
  n = base::saturating_add(n, 1);
  // A clock set back must not lower `last`: after counts at 1000 and 1001, one at 900 leaves it at
  // 1001.
  counting->last = std::max(counting->last, s);
  model.dirty = true;
}

void roll_usage_period(AnalyticsModel& model, Clock::time_point now) {
  auto& counting = model.state.counting;
  if (!counting) return;
  // Measured from the first count, not the latest: a period opened at 1000 closes at 15400, not at
  // 15399. With a clock set back the difference is negative and the period stays open.
  if (seconds_of(now) - counting->since < kUsagePeriodSeconds) return;
  // Earlier counts may still await delivery; merging keeps them, and there is never more than one
  // undelivered tally.
  if (!model.state.unsent)
    model.state.unsent = std::move(*counting);
  else
    merge_into(*model.state.unsent, *counting);
  // Needed after the move too: a moved-from optional value still counts as present.
  counting.reset();
  model.dirty = true;
}

void clear_usage(AnalyticsModel& model) {
  // Checked before the resets, so clearing an empty model causes no needless save.
  if (model.state.counting || model.state.unsent) model.dirty = true;
  model.state.counting.reset();
  model.state.unsent.reset();
}

std::string_view usage_bucket(std::uint64_t n) {
  if (n == 0) return "0";
  if (n <= 5) return "1-5";
  if (n <= 20) return "6-20";
  if (n <= 100) return "21-100";
  return "100+";
}

// The ordered type keeps the keys as inserted. Amounts go out as buckets, not as exact numbers.
nlohmann::ordered_json build_event_props(const UsageProperties& p) {
  const auto on = [](bool b) { return b ? "on" : "off"; };
  nlohmann::ordered_json props;
  props["arch"] = https::kBuildArch;
  props["appearance"] = p.appearance;
  props["language"] = p.language;
  props["light_theme"] = p.light_theme;
  props["dark_theme"] = p.dark_theme;
  props["ui_follows_theme"] = on(p.ui_follows_theme);
  props["highlight"] = on(p.highlight);
  props["external_cli"] = on(p.external_cli);
  props["auto_update"] = on(p.auto_update);
  props["update_channel"] = p.update_channel;
  props["custom_shortcuts"] = p.custom_shortcuts ? "yes" : "no";
  props["file_icons"] = p.file_icons;
  props["install"] = p.install;
  props["hosts"] = usage_bucket(p.hosts);
  props["credentials"] = usage_bucket(p.credentials);
  props["forwards"] = usage_bucket(p.forwards);
  props["snippets"] = usage_bucket(p.snippets);
  return props;
}

std::string current_session_id(AnalyticsModel& model, Clock::time_point now) {
  auto& session = model.session;
  // The hour runs from the last use, as each call renews `last`. Exactly 3600 seconds still keeps
  // the id.
  const bool keep = session.last && now - *session.last <= std::chrono::seconds(3600) && !session.id.empty();
  if (!keep) {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    const std::uint64_t draw =
        model.random ? model.random() % 100000000 : std::uniform_int_distribution<std::uint64_t>(0, 99999999)(engine);
    const std::uint64_t s = static_cast<std::uint64_t>(std::max<std::int64_t>(seconds_of(now), 0));
    // The draw is below 100000000 and so fills the last eight digits: second 1700000000 with draw
    // 7 gives "170000000000000007".
    session.id = std::to_string(s * 100000000 + draw);
  }
  session.last = now;
  return session.id;
}

void enqueue_usage_event(AnalyticsModel& model, std::string name, nlohmann::ordered_json props, Clock::time_point now) {
  // A full queue loses its oldest event, so the newest always gets in.
  if (model.queue.size() >= kQueueLimit) model.queue.pop_front();
  model.queue.push_back(UsageEvent{current_session_id(model, now), std::move(props), std::move(name), now});
}

void handle_analytics_message(AnalyticsModel& model, const AnalyticsMessage& message, Clock::time_point now) {
  // Days are UTC days, whatever the user's time zone.
  const auto today = std::chrono::floor<std::chrono::days>(now);
  if (const auto* started = std::get_if<Started>(&message)) {
    const auto props = build_event_props(started->props);
    // The flag is only read here, so each start queues the install event again until the flag is
    // set elsewhere.
    if (!model.state.installed) enqueue_usage_event(model, "app_installed", props, now);
    enqueue_usage_event(model, "app_started", props, now);
    // The start stands for the day's activity, so an Active message on the same day adds nothing.
    model.last_active_day = today;
  } else if (const auto* active = std::get_if<Active>(&message)) {
    if (model.last_active_day == today) return;
    enqueue_usage_event(model, "app_active", build_event_props(active->props), now);
    model.last_active_day = today;
  } else if (const auto* count = std::get_if<Count>(&message)) {
    count_usage(model, count->counter, now);
  } else if (const auto* set = std::get_if<SetEnabled>(&message); set && !set->enabled) {
    model.queue.clear();
    clear_usage(model);
    model.last_active_day.reset();
    model.retry_at.reset();
    model.failures = 0;
  }
}

// Leaves the unsent tally in place, so the event can be built again if sending fails.
std::optional<UsageEvent> build_usage_event(AnalyticsModel& model, Clock::time_point now) {
  const auto& unsent = model.state.unsent;
  if (!unsent) return std::nullopt;
  auto at = Clock::time_point(std::chrono::seconds(unsent->last));
  // Old counts are moved up to the age limit instead of being lost, and a time in the future
  // becomes now.
  at = std::clamp(at, now - std::chrono::seconds(kEventMaxAgeSeconds), now);
  // An explicit object, since a default value would be written as null if no count is above zero.
  nlohmann::ordered_json props = nlohmann::ordered_json::object();
  for (const auto& [name, n] : unsent->counts)
    if (n > 0) props[name] = n;
  return UsageEvent{current_session_id(model, now), std::move(props), "usage", at};
}

nlohmann::ordered_json event_json(const UsageEvent& event, const SystemProps& system) {
  nlohmann::ordered_json out;
  out["timestamp"] = utc_text(event.timestamp);
  out["sessionId"] = event.session_id;
  out["eventName"] = event.name;
  nlohmann::ordered_json sys;
  sys["isDebug"] = false;
  // The limits count characters, so the byte length may be larger.
  sys["osName"] = first_chars(system.os_name, 30);
  sys["osVersion"] = first_chars(system.os_version, 100);
  sys["appVersion"] = first_chars(build_info().version, 50);
  sys["sdkVersion"] = std::string("korvane@") + std::string(build_info().version);
  out["systemProps"] = std::move(sys);
  out["props"] = event.props;
  return out;
}

}  // namespace korvane::analytics

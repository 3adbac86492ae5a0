/*
 * Runs the thread that turns analytics messages into batched posts. start_analytics_thread moves a
 * config and the channel's receiving end into run_analytics_thread, which owns the model and
 * loops: wait for a message, drain the others, then call send_pending_usage once. That round posts
 * through the config's client, and the SendOutcome decides whether the batch leaves the queue or
 * stays for a later round. Only this thread touches the model, so no lock is needed.
 * create_analytics_config supplies the config after checking the key and choosing the client.
 */
#include "analytics/sender.h"

#include <curl/curl.h>
#include <sys/utsname.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "base/unicode.h"
#include "base/executor.h"
#include "https/https_request.h"
#include "web/curl_handle.h"

namespace korvane::analytics {
namespace {

constexpr std::size_t kBatchLimit = 25;

struct HeaderDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Claims every byte as consumed, because curl treats a smaller count as a write error, which would
// turn an answered request into a Retry. Without a callback curl would print the response body to
// stdout.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

bool all_digits(std::string_view s) {
  // The empty check matters: all_of is true for an empty range, so a key such as "A-US-" would
  // otherwise pass.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void run_analytics_thread(AnalyticsConfig config, base::Receiver<AnalyticsMessage> rx) {
  const SystemProps system = config.detect_os ? config.detect_os() : detect_os_name_version();
  const std::string agent = format_user_agent(system.os_name, system.os_version);
  AnalyticsModel model;
  model.state = load_analytics_state(config.state_file);
  for (;;) {
    auto first = rx.recv();
    if (!first) return;  // every sender is gone: the run ends
    // Read after recv returns, since the wait can be long. The whole drained batch shares this one
    // time.
    const auto now = Clock::now();
    handle_analytics_message(model, *first, now);
    while (auto more = rx.try_recv()) handle_analytics_message(model, *more, now);
    // A round runs only after a message has arrived, so a retry that falls due waits for the next
    // message.
    send_pending_usage(model, config, system, agent, now);
  }
}

}  // namespace

SendOutcome HttpUsageClient::send_usage_event(std::string_view body, std::string_view user_agent) {
  // A static local, so curl's global setup runs once even with several callers. A failure is
  // remembered, and each later call then returns Retry.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return SendOutcome::Retry;
  web::CurlPtr curl(curl_easy_init());
  if (!curl) return SendOutcome::Retry;
  CURL* c = curl.get();
  const std::string agent(user_agent);
  const std::string key_header = "App-Key: " + options_.app_key;
  curl_slist* raw = curl_slist_append(nullptr, key_header.c_str());
  raw = curl_slist_append(raw, "Content-Type: application/json");
  std::unique_ptr<curl_slist, HeaderDeleter> headers(raw);
  curl_easy_setopt(c, CURLOPT_URL, options_.endpoint.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // curl keeps only the pointer, so body must stay alive until curl_easy_perform returns. The view
  // need not end in a null byte, which is why its size is set explicitly.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  // https only, the certificate and the name checked; no redirect is followed.
  https::apply_https_checks(c, options_.ca_file, agent, options_.connect_limit, options_.overall_limit);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &discard);
  if (curl_easy_perform(c) != CURLE_OK) return SendOutcome::Retry;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 200 && status <= 299) return SendOutcome::Sent;
  // Answers that may change with time keep the batch: 408, 429 and 5xx. Anything else outside 2xx,
  // such as 400 or 302, would fail the same way again, so the batch is given up.
  if (status == 408 || status == 429 || (status >= 500 && status <= 599)) return SendOutcome::Retry;
  return SendOutcome::Discard;
}

std::optional<AnalyticsConfig> create_analytics_config(const std::filesystem::path& data_dir, std::string_view app_key,
                                                       std::string_view endpoint,
                                                       std::optional<std::filesystem::path> ca_file) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const auto dash = app_key.find('-', at);
    parts.push_back(app_key.substr(at, dash == std::string_view::npos ? std::string_view::npos : dash - at));
    if (dash == std::string_view::npos) break;
    at = dash + 1;
  }
  // "A-US-1" splits into "A", "US" and "1". "A-US-1-2" gives four parts and is refused.
  if (parts.size() != 3 || parts[0] != "A" || !all_digits(parts[2])) return std::nullopt;
  std::string url(endpoint);
  if (url.empty()) {
    if (parts[1] == "US")
      url = "https://us.events.korvane.app/api/v0/events";
    else if (parts[1] == "EU")
      url = "https://eu.events.korvane.app/api/v0/events";
  } else if (parts[1] != "US" && parts[1] != "EU") {
    url.clear();
  }
  // Also catches an unknown region: its url is empty here, whether no endpoint was given or the
  // given one was cleared above.
  if (!url.starts_with("https://")) return std::nullopt;
  HttpUsageClientOptions options;
  options.endpoint = std::move(url);
  options.app_key = std::string(app_key);
  options.ca_file = std::move(ca_file);
  AnalyticsConfig config;
  config.state_file = data_dir / "analytics.json";
  // Looked up once per config, which then shares ownership of the client; a later change of the
  // override does not reach it.
  if (const auto& client = UsageClientOverride::client())
    config.client = client;
  else
    config.client = std::make_shared<HttpUsageClient>(std::move(options));
  return config;
}

std::string format_user_agent(std::string_view os_name, std::string_view os_version) {
  // With an empty version the joined text ends in a space, which the trim removes.
  const std::string os = std::string(os_name) + " " + std::string(os_version);
  return https::user_agent(base::trim_unicode_white(os));
}

SystemProps detect_os_name_version() {
  utsname names{};
  if (uname(&names) != 0) return {"linux", ""};
  return {names.sysname, names.release};
}

std::chrono::seconds retry_delay(std::uint32_t failures) {
  // Capping the doublings at 16 keeps the shift within 64 bits for any failure count. One failure
  // gives 60 s, three give 240 s, and ten give 30720 s, cut to 21600 s.
  const std::uint32_t doublings = std::min<std::uint32_t>(failures == 0 ? 0 : failures - 1, 16);
  return std::chrono::seconds(std::min<std::int64_t>(std::int64_t{60} << doublings, 21600));
}

AnalyticsHandle start_analytics_thread(AnalyticsConfig config, bool enabled) {
  auto [tx, rx] = base::make_channel<AnalyticsMessage>(base::kUnbounded);
  base::RetiringExecutor thread("analytics", 1);
  try {
    thread.post([config = std::move(config), rx = std::move(rx)]() mutable {
      run_analytics_thread(std::move(config), std::move(rx));
    });
  } catch (const std::system_error&) {
    // Without the thread the messages are lost; nothing else changes.
  }
  AnalyticsHandle handle{std::move(thread), std::move(tx), enabled};
  // Sent before the caller gets the handle, so it is ahead of any message the caller sends.
  if (!enabled) handle.sender.send(SetEnabled{false});
  return handle;
}

void send_pending_usage(AnalyticsModel& model, const AnalyticsConfig& config, const SystemProps& system,
                        std::string_view user_agent, Clock::time_point now) {
  roll_usage_period(model, now);
  const bool backing_off = model.retry_at && now < *model.retry_at;
  if (!backing_off) {
    const auto oldest = now - std::chrono::seconds(kEventMaxAgeSeconds);
    std::erase_if(model.queue, [&](const UsageEvent& e) { return e.timestamp < oldest; });
    auto usage = build_usage_event(model, now);
    // The usage event takes one of the 25 places. With 30 events queued and a usage event, 24 go
    // out beside it and 6 stay for a later round.
    const std::size_t queued = std::min(model.queue.size(), usage ? kBatchLimit - 1 : kBatchLimit);
    if (queued > 0 || usage) {
      nlohmann::ordered_json body = nlohmann::ordered_json::array();
      bool install_event = false;
      for (std::size_t i = 0; i < queued; ++i) {
        body.push_back(event_json(model.queue[i], system));
        install_event = install_event || model.queue[i].name == "app_installed";
      }
      if (usage) body.push_back(event_json(*usage, system));
      const SendOutcome outcome = config.client->send_usage_event(body.dump(), user_agent);
      if (outcome == SendOutcome::Retry) {
        if (model.failures < UINT32_MAX) ++model.failures;
        // Uses a fresh time because the request may have blocked for seconds; the delay counts
        // from its end.
        model.retry_at = Clock::now() + retry_delay(model.failures);
      } else {
        // Only Sent marks the install as reported; a discarded batch leaves the flag alone.
        if (outcome == SendOutcome::Sent && install_event && !model.state.installed) {
          model.state.installed = true;
          model.dirty = true;
        }
        // Removes just the events in this batch. The indices still hold, since messages arriving
        // during the send wait in the channel.
        model.queue.erase(model.queue.begin(), model.queue.begin() + static_cast<std::ptrdiff_t>(queued));
        if (usage) {
          model.state.unsent.reset();
          model.dirty = true;
        }
        model.failures = 0;
        model.retry_at.reset();
      }
    }
  }
  // Outside the back-off check, so changed counts reach the disk even while nothing may be sent.
  if (model.dirty) {
    model.dirty = false;
    save_analytics_state(config.state_file, model.state);
  }
}

}  // namespace korvane::analytics

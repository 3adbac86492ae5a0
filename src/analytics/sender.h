#pragma once

// The usage-event sender: one long-lived thread "korvane-analytics" that takes the UI's
// messages, keeps the counts in "analytics.json" and posts the events in batches to the
// analytics service while the user allows it, backing off when the service is away.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "analytics/model.h"
#include "analytics/usage.h"

namespace korvane::analytics {

enum class SendOutcome : std::uint8_t { Sent, Retry, Discard };

class UsageClient {
 public:
  virtual ~UsageClient() = default;
  // Blocks for the whole request.
  virtual SendOutcome send_usage_event(std::string_view body, std::string_view user_agent) = 0;
};

struct HttpUsageClientOptions {
  std::string endpoint;  // https only
  std::string app_key;
  std::chrono::seconds connect_limit{5};
  std::chrono::seconds overall_limit{15};
  // Certificates to trust instead of the system's (tests with their own authority).
  std::optional<std::filesystem::path> ca_file;
};

class HttpUsageClient final : public UsageClient {
 public:
  explicit HttpUsageClient(HttpUsageClientOptions options) : options_(std::move(options)) {}
  SendOutcome send_usage_event(std::string_view body, std::string_view user_agent) override;

 private:
  HttpUsageClientOptions options_;
};

struct AnalyticsConfig {
  std::filesystem::path state_file;
  std::shared_ptr<UsageClient> client;
  std::function<SystemProps()> detect_os = nullptr;  // none: this system's own
};

// The client that takes the service's place; none: the service. Only test programs set
// one (testing/usage_client_override.h), so that no test reaches beyond the machine.
class UsageClientOverride {
 public:
  static const std::shared_ptr<UsageClient>& client() { return client_; }

 private:
  friend struct UsageClientOverrideSeam;
  static inline std::shared_ptr<UsageClient> client_;
};

// The key is "A", a region ("US" or "EU") and digits, joined by "-"; anything else
// gives no analytics at all. An empty endpoint means the region's own host; any
// endpoint must be https.
std::optional<AnalyticsConfig> create_analytics_config(const std::filesystem::path& data_dir, std::string_view app_key,
                                                       std::string_view endpoint,
                                                       std::optional<std::filesystem::path> ca_file = std::nullopt);

// "Korvane/" + the build's version + " (Linux 6.1; x86_64)".
std::string format_user_agent(std::string_view os_name, std::string_view os_version);
SystemProps detect_os_name_version();

// The retry delay after `failures` failures in a row: 60 s doubling up to 6 hours.
std::chrono::seconds retry_delay(std::uint32_t failures);

// Starts the detached thread; with `enabled` false its first message throws away what
// the state file still holds for sending.
AnalyticsHandle start_analytics_thread(AnalyticsConfig config, bool enabled);

// One round of the thread's loop after a batch of messages: roll the period, and unless
// backing off, send one batch and apply the answer, then save when changed.
void send_pending_usage(AnalyticsModel& model, const AnalyticsConfig& config, const SystemProps& system,
                        std::string_view user_agent, Clock::time_point now);

}  // namespace korvane::analytics

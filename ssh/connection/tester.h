#pragma once

// The connection test of the host editor: would a connection with the settings
// being edited succeed? It runs the real route, handshake and login with the
// secrets typed into the form, asks no login questions and turns every failure
// into one text ready to show.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/secure.h"
#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"
#include "ssh/connection/ending.h"
#include "ssh/error.h"
#include "ssh/prompt.h"
#include "ssh/auth/secret.h"
#include "ssh/connection/unsaved_settings.h"
#include "ssh/connection/timed_step.h"

namespace korvane::ssh {

// What the host form holds besides the plan. The password and the passphrase are nullopt
// when left alone (the saved one is used), and empty when cleared.
struct ConnectionTestRequest {
  ConnectPlan plan;
  std::optional<base::SecretString> password;
  std::optional<base::SecretString> passphrase;
  std::optional<base::SecretString> proxy_password;
  std::optional<base::SecretString> one_time_code_secret;
};

// Can an address be reached through a route? Jump hosts log in; the target itself
// is not spoken to.
struct ReachabilityRequest {
  std::string address;
  std::uint16_t port = 0;
  Route route;
  std::optional<base::SecretString> proxy_password;
};

using ConnectionTestJob = std::variant<ConnectionTestRequest, ReachabilityRequest>;

// Success, or the failure text to show.
using TestOutcome = std::expected<void, std::string>;

// The words of the outcome; the application supplies translated ones.
class TestTexts {
 public:
  virtual ~TestTexts() = default;
  virtual std::string unresolved(const std::string& host) const = 0;
  // kind: 0 password, 1 passphrase, 2 keyboard-interactive.
  virtual std::string missing_auth(std::uint8_t kind, bool rejected) const = 0;
  virtual std::string describe_test_failure(const Error& error, bool declined, bool changed) const = 0;
  virtual std::string runtime_failed(const std::string& error) const = 0;
};

std::shared_ptr<const TestTexts> english_test_texts();

struct TesterLimits {
  Duration test = std::chrono::seconds(20);
  Duration proxy_command_test = std::chrono::seconds(130);
  Timings timings;
  EndingLimits ending;
};

struct TesterContext {
  ConnectRequest request;                                 // known hosts, ".ssh" folder, agent
  std::shared_ptr<keychain::SecretSource> saved_secrets;  // what normal connections read
  // Asks the user whether to trust a new host key; may block for as long as that takes.
  std::function<bool(const UnknownHostKey&)> trust_host_key;
  std::shared_ptr<const TestTexts> texts = english_test_texts();
  TesterLimits limits;
};

// One typed secret standing in for a saved one; an absent text answers "no secret".
using SecretOverride = std::pair<keychain::SecretId, std::optional<base::SecretString>>;

// The overrides of a full test, in the order they are consulted.
std::vector<SecretOverride> test_secret_overrides(const ConnectionTestRequest& request);
// The proxy-password override of a route, if it names a proxy user.
std::optional<SecretOverride> proxy_password_override(const Route& route,
                                                      const std::optional<base::SecretString>& typed);

// The address the test must be able to look up: the first network endpoint a
// connection of the plan contacts; nothing when a proxy command is run first or the
// first jump host is gone.
std::optional<std::pair<std::string, std::uint16_t>> test_address(const ConnectPlan& plan);

asio::awaitable<TestOutcome> test_connection(ConnectionTestRequest request, const TesterContext& context);
asio::awaitable<TestOutcome> probe_connection(ReachabilityRequest request, const TesterContext& context);

// Runs the job on a runtime of its own on the calling thread.
TestOutcome run_connection_test_blocking(ConnectionTestJob job, const TesterContext& context);

}  // namespace korvane::ssh

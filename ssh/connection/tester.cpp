#include "ssh/connection/tester.h"

#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>

#include <cctype>
#include <mutex>
#include <system_error>

#include "ssh/connection/connect.h"
#include "ssh/route/resolve.h"
#include "ssh/route/route.h"
#include "ssh/connection/session.h"

namespace korvane::ssh {
namespace {

class EnglishTestTexts : public TestTexts {
 public:
  std::string unresolved(const std::string& host) const override {
    return fmt::format("Couldn\u2019t resolve {}", host);
  }
  std::string missing_auth(std::uint8_t kind, bool rejected) const override {
    switch (kind) {
      case 0: return rejected ? "Incorrect username or password" : "No password entered";
      case 1:
        return rejected ? "Incorrect private key passphrase"
                        : "The private key is encrypted and no passphrase was entered";
      default: return "The server asks for keyboard-interactive authentication, which a test can\u2019t complete";
    }
  }
  std::string describe_test_failure(const Error& error, bool declined, bool changed) const override {
    if (changed)
      return "The host key doesn\u2019t match the saved one, so the connection was blocked. Verify the server\u2019s "
             "identity first";
    if (declined) return "The host key wasn\u2019t trusted";
    return describe(error);
  }
  std::string runtime_failed(const std::string& error) const override {
    return fmt::format("Couldn\u2019t start the connection test: {}", error);
  }

 private:
  std::string describe(const Error& e) const {
    if (const auto* route = e.get<RouteError>()) {
      using K = RouteError::Kind;
      switch (route->kind) {
        case K::Jump:
          return fmt::format("Jump host \u201c{}\u201d: {}", route->name,
                             e.cause() ? describe(*e.cause()) : std::string("failed"));
        case K::JumpDeleted: return fmt::format("Jump host {} was deleted. Edit how this host connects", route->number);
        case K::JumpForward: {
          static constexpr const char* kProblems[] = {
              "connection failed", "the server doesn\u2019t allow port forwarding", "connection timed out",
              "couldn\u2019t open a forwarding channel"};
          return fmt::format("Jump host \u201c{}\u201d couldn\u2019t connect to {}:{}: {}", route->name, route->host,
                             route->port, kProblems[static_cast<std::size_t>(route->problem)]);
        }
        default: break;
      }
    }
    if (const auto* missing = e.find<MissingAnswer>()) return missing_auth(missing->kind, missing->rejected);
    if (const auto* connect = e.get<ConnectError>()) {
      using K = ConnectError::Kind;
      if (connect->kind == K::NoJumpHosts) return "No jump hosts to connect through";
      if (connect->kind == K::Unreachable)
        return fmt::format("Couldn\u2019t connect to {}:{}", connect->host, connect->port);
      if (connect->kind == K::Cancelled) return "Connection cancelled";
    }
    if (is_timeout(e)) {
      // Which step ran out tells the user where to look.
      const auto* timed_out = e.find<TimedOut>();
      if (!timed_out) return "Connection timed out";
      std::string text = timed_out->step + " timed out";
      text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      return text;
    }
    std::string text = e.full_text();
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
  }
};

// The flags the test's prompt sink sets, read once the connection has ended.
struct TestFlags {
  std::mutex mutex;
  bool host_key_declined = false;
  bool host_key_changed = false;
};

// The test's side of the connection: a prompter that asks no login questions and
// puts only a new host key to the user, on a worker so that the connection keeps
// running while the dialog waits.
struct TestClientHandler {
  std::shared_ptr<TestFlags> flags = std::make_shared<TestFlags>();
  std::shared_ptr<Prompter> prompter;
  base::CancelSender cancel{false};
  std::unique_ptr<asio::thread_pool> trust_worker = std::make_unique<asio::thread_pool>(1);

  explicit TestClientHandler(std::function<bool(const UnknownHostKey&)> trust) {
    auto self = std::make_shared<std::weak_ptr<Prompter>>();
    prompter = new_client_handler(
        [flags = flags, self, trust = std::move(trust), worker = trust_worker.get()](const ConnectionPrompt& question,
                                                                                     std::uint64_t id) {
          if (const auto* unknown = std::get_if<UnknownHostKey>(&question)) {
            asio::post(*worker, [flags, self, trust, id, q = *unknown] {
              const bool trusted = trust && trust(q);
              if (!trusted) {
                std::lock_guard lock(flags->mutex);
                flags->host_key_declined = true;
              }
              if (auto p = self->lock())
                complete_pending_reply(*p, id, trusted ? PromptAnswer::trust() : PromptAnswer::cancel());
            });
            return true;
          }
          if (std::holds_alternative<ChangedHostKey>(question)) {
            std::lock_guard lock(flags->mutex);
            flags->host_key_changed = true;
          }
          return false;
        },
        cancel.subscribe());
    prompter->prompts_allowed = false;
    *self = prompter;
  }
  ~TestClientHandler() {
    // Lets a trust question still open end before the prompter goes.
    trust_worker->join();
  }
  TestClientHandler(const TestClientHandler&) = delete;
  TestClientHandler& operator=(const TestClientHandler&) = delete;

  std::string failure_text(const TestTexts& texts, const Error& error) {
    std::lock_guard lock(flags->mutex);
    return texts.describe_test_failure(error, flags->host_key_declined, flags->host_key_changed);
  }
};

std::unique_ptr<TestClientHandler> new_test_client_handler(std::function<bool(const UnknownHostKey&)> trust) {
  return std::make_unique<TestClientHandler>(std::move(trust));
}

// Resolves the first endpoint the connection contacts: nothing when it resolves (or
// there is none), the text to show when it does not, or the wait's own end (cancelled
// or out of time).
asio::awaitable<Result<std::optional<std::string>>> resolve_test_address(ConnectionTask& task, const ConnectPlan& plan,
                                                                         const TestTexts& texts) {
  auto endpoint = test_address(plan);
  if (!endpoint) co_return std::nullopt;
  auto resolved = co_await resolve_host(task, endpoint->first, endpoint->second);
  if (resolved) co_return std::nullopt;
  if (resolved.error().get<ConnectError>() || is_timeout(resolved.error())) co_return std::unexpected(resolved.error());
  co_return texts.unresolved(endpoint->first);
}

// The test's lookup, then `connect`, under the test's one limit; `unresolved` gets the
// lookup's failure text.
template <class T>
asio::awaitable<Result<T>> resolve_then(ConnectionTask& task, const ConnectPlan& plan, const TestTexts& texts,
                                        std::optional<std::string>& unresolved, asio::awaitable<Result<T>> connect) {
  auto checked = co_await resolve_test_address(task, plan, texts);
  if (!checked) co_return std::unexpected(checked.error());
  if (*checked) {
    // The caller shows `unresolved`; this error only ends the step.
    unresolved = std::move(*checked);
    co_return std::unexpected(Error(ConnectError{ConnectError::Kind::Unreachable, plan.address, plan.port}));
  }
  co_return co_await std::move(connect);
}

}  // namespace

std::shared_ptr<const TestTexts> english_test_texts() {
  static auto texts = std::make_shared<const EnglishTestTexts>();
  return texts;
}

std::optional<SecretOverride> proxy_password_override(const Route& route,
                                                      const std::optional<base::SecretString>& typed) {
  const auto* proxy = std::get_if<ProxyRoute>(&route);
  if (!proxy || !proxy->proxy.user) return std::nullopt;
  return SecretOverride{keychain::SecretId::proxy(*proxy->proxy.user, proxy->proxy.address, proxy->proxy.port), typed};
}

std::vector<SecretOverride> test_secret_overrides(const ConnectionTestRequest& r) {
  std::vector<SecretOverride> entries;
  if (r.password) {
    std::optional<base::SecretString> text;
    if (!r.password->empty()) text = *r.password;
    entries.emplace_back(r.plan.secret, std::move(text));
  }
  // No passphrase given: the saved one, if any, unlocks the key, as at a login.
  if (r.plan.key_path && r.passphrase) {
    std::optional<base::SecretString> text;
    if (!r.passphrase->empty()) text = *r.passphrase;
    entries.emplace_back(keychain::SecretId::passphrase(r.plan.key_path->string()), std::move(text));
  }
  if (auto proxy = proxy_password_override(r.plan.route, r.proxy_password)) entries.push_back(std::move(*proxy));
  if (r.plan.one_time_code && r.one_time_code_secret)
    entries.emplace_back(r.plan.one_time_code->secret, r.one_time_code_secret);
  return entries;
}

std::optional<std::pair<std::string, std::uint16_t>> test_address(const ConnectPlan& plan) {
  if (const auto* proxy = std::get_if<ProxyRoute>(&plan.route))
    return std::pair{proxy->proxy.address, proxy->proxy.port};
  if (std::holds_alternative<ProxyCommandRoute>(plan.route)) return std::nullopt;
  if (const auto* jump = std::get_if<JumpRoute>(&plan.route)) {
    if (jump->hops.empty() || jump->hops.front().deleted()) return std::nullopt;
    const ConnectPlan& first = *jump->hops.front().hop->plan;
    if (const auto* proxy = std::get_if<ProxyRoute>(&first.route))
      return std::pair{proxy->proxy.address, proxy->proxy.port};
    if (std::holds_alternative<ProxyCommandRoute>(first.route)) return std::nullopt;
    return std::pair{first.address, first.port};
  }
  return std::pair{plan.address, plan.port};
}

asio::awaitable<TestOutcome> test_connection(ConnectionTestRequest request, const TesterContext& context) {
  auto test_handler = new_test_client_handler(context.trust_host_key);
  TestClientHandler& handler = *test_handler;
  ConnectionTask task(co_await asio::this_coro::executor, handler.prompter, context.limits.timings);
  const TestTexts& texts = *context.texts;

  const bool switched = request.password && request.password->empty() && request.plan.auth_kind == AuthKind::Password;
  ConnectPlan plan = duplicate_connect_plan(request.plan);
  if (switched) plan.auth_kind = AuthKind::NoPassword;
  auto secrets = std::make_shared<OverrideSecretSource>(test_secret_overrides(request), context.saved_secrets);

  const Duration limit =
      std::holds_alternative<ProxyCommandRoute>(plan.route) ? context.limits.proxy_command_test : context.limits.test;
  std::optional<std::string> unresolved;
  auto connect = resolve_then(task, request.plan, texts, unresolved,
                              connect_ssh_with_secrets(task, context.request, plan, secrets));
  auto limited = task.run_time_limited(limit, std::move(connect), "the connection test");
  auto connected = co_await std::move(limited);
  if (unresolved) co_return std::unexpected(*unresolved);
  if (connected) {
    co_await end_session(task, std::move(connected->session), "connection test", context.limits.ending);
    co_return TestOutcome{};
  }
  const Error& error = connected.error();
  if (switched && !error.find<RouteError>() && error.find<PasswordWanted>())
    co_return std::unexpected(texts.missing_auth(0, false));
  co_return std::unexpected(handler.failure_text(texts, error));
}

asio::awaitable<TestOutcome> probe_connection(ReachabilityRequest request, const TesterContext& context) {
  auto test_handler = new_test_client_handler(context.trust_host_key);
  TestClientHandler& handler = *test_handler;
  ConnectionTask task(co_await asio::this_coro::executor, handler.prompter, context.limits.timings);
  const TestTexts& texts = *context.texts;
  ConnectPlan plan;
  plan.address = request.address;
  plan.port = request.port;
  auto secrets = test_secret_source(request.route, std::move(request.proxy_password), context.saved_secrets);
  plan = with_route(std::move(plan), std::move(request.route));

  std::optional<std::string> unresolved;
  auto reach = resolve_then(task, plan, texts, unresolved, follow_route(task, plan, context.request, secrets));
  auto limited = task.run_time_limited(context.limits.test, std::move(reach), "the reachability test");
  auto stream = co_await std::move(limited);
  if (unresolved) co_return std::unexpected(*unresolved);
  if (!stream) co_return std::unexpected(handler.failure_text(texts, stream.error()));
  // Closing the stream unwinds the jump hosts behind it.
  ::close(stream->fd);
  stream->carrier.reset();
  co_return TestOutcome{};
}

TestOutcome run_connection_test_blocking(ConnectionTestJob job, const TesterContext& context) {
  std::optional<asio::io_context> io;
  try {
    io.emplace(1);
  } catch (const std::system_error& e) {
    return std::unexpected(context.texts->runtime_failed(e.what()));
  }
  std::optional<TestOutcome> out;
  asio::co_spawn(
      *io,
      [&]() -> asio::awaitable<void> {
        if (auto* full = std::get_if<ConnectionTestRequest>(&job)) {
          out = co_await test_connection(std::move(*full), context);
        } else {
          out = co_await probe_connection(std::move(std::get<ReachabilityRequest>(job)), context);
        }
      },
      asio::detached);
  io->run();
  if (!out) return std::unexpected(context.texts->runtime_failed("the test ended early"));
  return std::move(*out);
}

}  // namespace korvane::ssh

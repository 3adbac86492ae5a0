#pragma once

// The assistant's network work away from the window's thread: one thread,
// "korvane-assistant", drives one single-threaded asio runtime; the window spawns jobs
// onto it (a service's model list, a connection test, the conversations' sessions, the
// command runs' background work), and each dialog job sends its one result on a channel
// of its own and then calls the job's wake hook, which only posts a wake-up to the
// caller's thread. No Qt.
//
//   AssistantService service;
//   start_assistant_service(service, open_assistant_context(service.runtime(), store, problem));
//   auto rx = request_model_list(service, std::move(endpoint), [form] { post_to_ui(...); });
//   if (!rx) show(unavailable);            // not running: the endpoint's key is wiped
//   ... on the wake-up: rx->try_recv()     // a value, or Closed: the job ended without one
//   service.quit();                        // sessions dropped first; at most 2 s
//
// Jobs are never cancelled from the window: a result nobody waits for is dropped. Quitting
// waits (bounded) for the jobs and sessions to end, then stops the runtime and joins its
// thread; what is still unfinished is then dropped with it. Everything holding the
// context's HTTP client must be gone before the service is.

#include <asio/any_io_executor.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assistant/endpoint.h"
#include "assistant/http.h"
#include "assistant/provider.h"
#include "assistant/session.h"
#include "assistant/store.h"
#include "base/channel.h"

namespace korvane::assistant {

// What the assistant works with: the HTTP client (shared by every job and session), the
// conversation store (also used on the window's thread) and the clock and random source.
struct AssistantContext {
  std::shared_ptr<AssistantHttp> http;
  std::shared_ptr<ConversationStore> store;  // none when "assistant.db" could not be opened
  std::shared_ptr<AssistantEnv> env;
  std::string store_problem;  // why there is no store
};

// The context over the store the workspace opened ("assistant.db"), its HTTP client on
// `runtime`; without a store it still holds the client, so that model services can be
// listed and tested. Why not: the client's failure.
std::expected<AssistantContext, std::string> open_assistant_context(asio::any_io_executor runtime,
                                                                    std::shared_ptr<ConversationStore> store,
                                                                    std::string store_problem,
                                                                    HttpClientOptions options = {});

using ModelListResult = std::expected<std::vector<std::string>, ProviderError>;
using CheckResult = std::expected<void, ProviderError>;

inline constexpr std::chrono::milliseconds kQuitDrain{2000};

class AssistantService {
 public:
  // Called on the assistant's thread once a job's result is queued or the job ended
  // without one; it must only post a wake-up.
  using Wake = std::function<void()>;

  AssistantService();
  AssistantService(const AssistantService&) = delete;
  AssistantService& operator=(const AssistantService&) = delete;
  ~AssistantService();

  // The runtime's executor, for the HTTP client and the command runs; tasks run once the
  // service has started.
  asio::any_io_executor runtime();
  bool running() const { return running_; }
  const std::optional<AssistantContext>& context() const { return context_; }
  // Why the assistant cannot work, in the language of the start; none once it runs with
  // its store (without one it runs for the model services, and conversations say this).
  const std::optional<std::string>& unavailable_text() const { return unavailable_; }

  // A conversation's session on the runtime with the context's store, clock and
  // providers; none while not running. Quitting waits for it to end.
  std::optional<SessionHandle> start_session(SessionSettings settings);

  // Waits at most `limit` for the jobs and sessions to end, then stops the runtime and
  // joins its thread. Later requests are refused. Whoever holds session handles drops them
  // first, or the wait is spent on sessions still held.
  void quit(std::chrono::milliseconds limit = kQuitDrain);

 private:
  friend struct ServiceThread;  // the tests' look at the service's thread (testing/)
  friend void start_assistant_service(AssistantService&, std::expected<AssistantContext, std::string>);
  friend std::optional<base::Receiver<ModelListResult>> request_model_list(AssistantService&, ProviderEndpoint, Wake);
  friend std::optional<base::Receiver<CheckResult>> request_connection_test(AssistantService&, ProviderEndpoint, Wake);

  template <class Result, class Run>
  std::optional<base::Receiver<Result>> spawn_job(ProviderEndpoint endpoint, Wake wake, Run run);
  // Counts one more job or session; what it gives is called, once, at its end.
  std::function<void()> count_one();

  // Shared with the jobs' and sessions' frames, which may outlive the service's other
  // members.
  struct JobCount {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;  // jobs and sessions not yet ended
  };

  // First, so that it goes last: the frames of unfinished tasks go with it.
  asio::io_context io_{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::thread thread_;
  bool running_ = false;
  std::optional<AssistantContext> context_;
  std::optional<std::string> unavailable_;
  std::shared_ptr<JobCount> count_ = std::make_shared<JobCount>();
};

// With a failure text: no thread, and the reason kept. With a context (with or without
// its store; without, the store's problem is kept as the reason): the thread is
// started once (a second start keeps it) and the context kept, also when the thread
// cannot be made.
void start_assistant_service(AssistantService& service, std::expected<AssistantContext, std::string> opened);

// Each gives the receiving end of the job's one result, or none when the service is not
// running (the endpoint is released at once, its key wiped).
std::optional<base::Receiver<ModelListResult>> request_model_list(AssistantService& service, ProviderEndpoint endpoint,
                                                                  AssistantService::Wake wake);
std::optional<base::Receiver<CheckResult>> request_connection_test(AssistantService& service, ProviderEndpoint endpoint,
                                                                   AssistantService::Wake wake);

}  // namespace korvane::assistant

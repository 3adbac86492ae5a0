/*
 * Runs the assistant's network jobs and conversation sessions on one asio thread that the service
 * starts and joins. Starting stores the context, puts a work guard on the runtime and launches the
 * thread; a job then becomes a coroutine that reports through a channel and a wake hook. Jobs and
 * sessions raise a shared count that drops as they end, and quitting waits on it before stopping
 * the runtime. running_ and context_ are used without a lock, so starting, requesting and quitting
 * belong to one thread.
 */
#include "assistant/service.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <system_error>

#include "assistant/texts.h"
#include "assistant/wire.h"
#include "base/thread_name.h"

namespace korvane::assistant {
namespace {

// Held by a job's coroutine: at its end, or when its frame is dropped unfinished, the
// channel closes and the caller is woken while it still listens; then the count drops.
template <class Result>
struct JobEnd {
  base::Sender<Result> sender;
  AssistantService::Wake wake;
  std::function<void()> ended;
  JobEnd(base::Sender<Result> s, AssistantService::Wake w, std::function<void()> e)
      : sender(std::move(s)), wake(std::move(w)), ended(std::move(e)) {}
  JobEnd(const JobEnd&) = delete;
  JobEnd& operator=(const JobEnd&) = delete;
  ~JobEnd() {
    // Read before the reset, after which there is no sender left to ask.
    const bool listened = !sender.is_closed();
    sender.reset();
    if (listened && wake) wake();
    // Last, so that a quit that sees the count at zero knows the wake has already returned.
    if (ended) ended();
  }
};

}  // namespace

std::expected<AssistantContext, std::string> open_assistant_context(asio::any_io_executor runtime,
                                                                    std::shared_ptr<ConversationStore> store,
                                                                    std::string store_problem,
                                                                    HttpClientOptions options) {
  if (options.user_agent.empty()) options.user_agent = assistant_user_agent();
  auto http = build_assistant_http_client(std::move(runtime), std::move(options));
  if (!http) return std::unexpected(std::move(http.error()));
  if (store) store_problem.clear();
  return AssistantContext{std::move(*http), std::move(store), system_env(), std::move(store_problem)};
}

AssistantService::AssistantService() = default;

AssistantService::~AssistantService() {
  // Returns at once after an earlier quit, since the thread is no longer joinable; otherwise it
  // may wait the full default limit.
  quit();
  // The client's asio objects belong to the runtime: they go while it is still there.
  context_.reset();
}

asio::any_io_executor AssistantService::runtime() {
  return io_.get_executor();
}

namespace {

// Conversations cannot be kept without the store; the model services still work.
std::optional<std::string> store_unavailable(const AssistantContext& context) {
  if (context.store) return std::nullopt;
  return assistant_text("assistant.service.failed", {{"error", context.store_problem}});
}

}  // namespace

void start_assistant_service(AssistantService& service, std::expected<AssistantContext, std::string> opened) {
  if (!opened) {
    service.unavailable_ = assistant_text("assistant.service.failed", {{"error", opened.error()}});
    return;
  }
  if (service.running_) {
    // The context it replaces goes on the runtime's thread, which its client belongs to.
    if (service.context_) asio::post(service.io_, [old = std::move(*service.context_)] {});
    // Jobs under way keep the old client, because each captured its own shared pointer to it.
    service.context_ = std::move(*opened);
    service.unavailable_ = store_unavailable(*service.context_);
    return;
  }
  service.context_ = std::move(*opened);
  // Without this guard io.run() could find no work and return at once, ending the thread before
  // the first job.
  service.work_.emplace(service.io_.get_executor());
  try {
    service.thread_ = std::thread([&io = service.io_] {
      base::set_thread_name("assistant");
      io.run();
    });
  } catch (const std::system_error&) {
    // running_ stays false here, so requests are refused although context_ is set.
    service.work_.reset();
    service.unavailable_ = assistant_text("assistant.service.no_thread");
    return;
  }
  service.running_ = true;
  service.unavailable_ = store_unavailable(*service.context_);
}

std::function<void()> AssistantService::count_one() {
  {
    std::lock_guard lock(count_->mutex);
    ++count_->running;
  }
  // The closure owns a share of the count, so it can still run while io_ is destroyed, after
  // count_ itself has gone.
  return [count = count_] {
    {
      std::lock_guard lock(count->mutex);
      --count->running;
    }
    count->ended.notify_all();
  };
}

template <class Result, class Run>
std::optional<base::Receiver<Result>> AssistantService::spawn_job(ProviderEndpoint endpoint, Wake wake, Run run) {
  if (!running_ || !context_) return std::nullopt;  // the endpoint, and its key, go here
  auto [sender, receiver] = base::make_channel<Result>(base::kUnbounded);
  // Counted before the spawn, so a quit that follows cannot see zero while the job is still
  // queued.
  auto ended = count_one();
  asio::co_spawn(
      io_,
      [http = context_->http, endpoint = std::move(endpoint), sender = std::move(sender), wake = std::move(wake), run,
       ended = std::move(ended)]() mutable -> asio::awaitable<void> {
        // Set up before the await, so an exception from run also closes the channel, then without
        // a value; asio::detached ignores the exception.
        JobEnd<Result> end(std::move(sender), std::move(wake), std::move(ended));
        Result result = co_await run(*http, std::move(endpoint));
        end.sender.send(std::move(result));  // refused when nobody listens: dropped
      },
      asio::detached);
  return std::move(receiver);
}

// A provider's failure arrives as a value, the error side of the result; a channel closed without
// a value means the job was cut short.
std::optional<base::Receiver<ModelListResult>> request_model_list(AssistantService& service, ProviderEndpoint endpoint,
                                                                  AssistantService::Wake wake) {
  return service.spawn_job<ModelListResult>(
      std::move(endpoint), std::move(wake),
      [](AssistantHttp& http, ProviderEndpoint e) { return list_models(http, std::move(e)); });
}

std::optional<base::Receiver<CheckResult>> request_connection_test(AssistantService& service, ProviderEndpoint endpoint,
                                                                   AssistantService::Wake wake) {
  return service.spawn_job<CheckResult>(
      std::move(endpoint), std::move(wake),
      [](AssistantHttp& http, ProviderEndpoint e) { return test_connection(http, std::move(e)); });
}

std::optional<SessionHandle> AssistantService::start_session(SessionSettings settings) {
  if (!running_ || !context_ || !context_->store) return std::nullopt;
  SessionServices services{context_->store, context_->env, make_provider_factory(context_->http)};
  return assistant::start_session(io_.get_executor(), std::move(settings), std::move(services), count_one());
}

// Must not be called on the runtime's own thread, which cannot join itself.
void AssistantService::quit(std::chrono::milliseconds limit) {
  running_ = false;  // refuses new jobs and sessions from here on
  if (!thread_.joinable()) return;
  {
    // Each job and session wakes this wait as it ends.
    std::unique_lock lock(count_->mutex);
    count_->ended.wait_for(lock, limit, [this] { return count_->running == 0; });
  }
  // Dropping the guard lets run() end when idle; stop() makes it return even with a stalled
  // request pending, so the join is not held up by it.
  work_.reset();
  io_.stop();
  thread_.join();
}

}  // namespace korvane::assistant

#pragma once

// Drives one connection on a private runtime, the way an owner does: it answers
// the connection's questions with a script and can cancel from another thread.

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <unistd.h>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "ssh/connection/connect.h"
#include "ssh/prompt.h"
#include "ssh/connection/timed_step.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

namespace korvane::ssh::testing {

class TestClient {
 public:
  // Answers a question; nullopt leaves it open (the owner took it but says nothing).
  using Script = std::function<std::optional<PromptAnswer>(const ConnectionPrompt&)>;

  explicit TestClient(Script script = {}, Timings timings = {}) : timings_(timings), script_(std::move(script)) {
    auto [tx, rx] = base::make_cancel_signal();
    cancel_ = std::make_unique<base::CancelSender>(std::move(tx));
    prompter_ = new_client_handler(
        [this](const ConnectionPrompt& p, std::uint64_t id) {
          asked.push_back(p);
          ids.push_back(id);
          if (refuse_questions) return false;
          if (script_) {
            if (auto a = script_(p)) complete_pending_reply(*prompter_, id, std::move(*a));
          }
          return true;
        },
        rx);
  }

  Prompter& prompter() { return *prompter_; }
  void cancel() { cancel_->set(true); }
  // Leaves every question open and cancels from another thread once the connection waits
  // for the answer.
  void cancel_when_asked() {
    script_ = [this](const ConnectionPrompt&) -> std::optional<PromptAnswer> {
      std::thread([this, asking = ::gettid()] {
        testsupport::wait_until([asking] { return testsupport::thread_sleeps(asking); });
        cancel();
      }).detach();
      return std::nullopt;
    };
  }

  Result<ConnectedSession> connect(const ConnectRequest& request, const ConnectPlan& plan,
                                   std::shared_ptr<keychain::SecretSource> secrets = nullptr) {
    ConnectionTask task(io_.get_executor(), prompter_, timings_);
    std::optional<Result<ConnectedSession>> out;
    asio::co_spawn(
        io_,
        [&]() -> asio::awaitable<void> {
          if (secrets) {
            out = co_await connect_ssh_with_secrets(task, request, plan, secrets);
          } else {
            out = co_await connect_ssh(task, request, plan);
          }
        },
        asio::detached);
    // A jump chain's pumps keep the runtime busy for as long as the session lives,
    // so run until the connect is over rather than until the runtime is idle.
    io_.restart();
    while (!out && io_.run_one() > 0) {}
    return std::move(*out);
  }

  std::vector<ConnectionPrompt> asked;
  std::vector<std::uint64_t> ids;
  bool refuse_questions = false;

 private:
  asio::io_context io_;
  Timings timings_;
  Script script_;
  std::unique_ptr<base::CancelSender> cancel_;
  std::shared_ptr<Prompter> prompter_;
};

inline PromptAnswer answers(std::initializer_list<const char*> texts) {
  std::vector<base::SecretString> v;
  for (const char* t : texts) v.emplace_back(t);
  return PromptAnswer::texts(std::move(v));
}

}  // namespace korvane::ssh::testing

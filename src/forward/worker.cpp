#include "forward/worker.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <optional>
#include <system_error>

#include "base/thread_name.h"
#include "forward/errors.h"
#include "forward/session.h"

namespace korvane::forward {
namespace {

ssh::PromptSink ask_through_manager(std::shared_ptr<HostKeyMarks> marks, EventSender events) {
  return [marks = std::move(marks), events = std::move(events)](const ssh::ConnectionPrompt& prompt,
                                                                std::uint64_t id) mutable {
    if (std::holds_alternative<ssh::ChangedHostKey>(prompt)) marks->mark_changed();
    WorkerEvent event = event::Prompt{prompt, id};
    return events.try_send(event).has_value();
  };
}

// A reconnect asks nobody: what it would have asked is noted, and the attempt fails.
ssh::PromptSink refuse_prompt(std::shared_ptr<HostKeyMarks> marks) {
  return [marks = std::move(marks)](const ssh::ConnectionPrompt& prompt, std::uint64_t) {
    if (std::holds_alternative<ssh::UnknownHostKey>(prompt)) marks->mark_unknown();
    if (std::holds_alternative<ssh::ChangedHostKey>(prompt)) marks->mark_changed();
    return false;
  };
}

struct Shared {
  base::CancelSender stop{false};
  std::shared_ptr<ssh::Prompter> interactive;
  std::shared_ptr<ssh::Prompter> unattended;
  void end_questions() const {
    ssh::clear_pending_replies(*interactive);
    ssh::clear_pending_replies(*unattended);
  }
};

asio::awaitable<void> take_commands(CommandReceiver commands, std::shared_ptr<Shared> shared) {
  for (;;) {
    auto command = co_await commands.async_recv();
    if (!command) break;
    if (auto* reply = std::get_if<command::Reply>(&*command)) {
      ssh::complete_pending_reply(*shared->interactive, reply->id, std::move(reply->answer));
      continue;
    }
    break;  // Stop
  }
  // A stop, or the manager dropped this worker: the session and both handlers wake.
  shared->stop.set(true);
  shared->end_questions();
}

}  // namespace

void run_forward_worker(ForwardRun run, CommandReceiver commands, EventSender events) {
  base::set_thread_name("forward");
  std::optional<asio::io_context> io;
  try {
    io.emplace(1);
  } catch (const std::system_error& e) {
    WorkerEvent failed = event::Failed{forward_failure("forward.error.start_failed", {{"error", e.what()}})};
    events.send(std::move(failed));
    return;
  }
  std::optional<std::optional<FailureText>> result;
  auto shared = std::make_shared<Shared>();
  {
    auto marks = std::make_shared<HostKeyMarks>();
    shared->interactive = ssh::new_client_handler(ask_through_manager(marks, events), shared->stop.subscribe());
    shared->unattended = ssh::new_client_handler(refuse_prompt(marks), shared->stop.subscribe());
    shared->unattended->prompts_allowed = false;
    asio::co_spawn(*io, take_commands(std::move(commands), shared), asio::detached);
    SessionInputs inputs{run, shared->stop.subscribe(), events, shared->interactive, shared->unattended, marks};
    asio::co_spawn(
        *io,
        [&, inputs = std::move(inputs)]() mutable -> asio::awaitable<void> {
          result = co_await forward_session(std::move(inputs));
          io->stop();
        },
        asio::detached);
    io->run();
  }
  const bool stopped = shared->stop.get();
  shared->end_questions();
  io.reset();  // what is left on the runtime (the command task, late channel opens) goes here
  WorkerEvent final_event = event::Stopped{};
  if (result && *result && !stopped) final_event = event::Failed{std::move(**result)};
  events.send(std::move(final_event));
}

}  // namespace korvane::forward

/*
 * Runs one terminal connection on the calling thread, which blocks in the event loop until the
 * session returns. Two coroutines share that loop: the dispatcher sorts incoming commands, and the
 * session reads what is passed on from a queue of its own. They also share the question handler,
 * through which answers reach a waiting connection step. The session's result is carried out of
 * the loop in a local variable.
 */
#include "net_terminal/network_worker.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <optional>
#include <system_error>

#include "net_terminal/questions.h"
#include "terminal/translate.h"

namespace korvane::net_terminal {
namespace {

using terminal::TransportCommand;
using terminal::TransportEvent;

// Parameters are taken by value because the coroutine's frame must own them after the spawning
// call returns. The loop ends when the commands end or the session's queue no longer accepts any.
asio::awaitable<void> dispatch_transport_commands(base::Receiver<TransportCommand> commands,
                                                  std::shared_ptr<net::Prompter> handler,
                                                  std::shared_ptr<base::CancelSender> close,
                                                  base::Sender<TransportCommand> session) {
  for (;;) {
    auto command = co_await commands.async_recv();
    if (!command) break;
    if (auto* answer = std::get_if<terminal::command::PromptAnswer>(&*command)) {
      net::complete_pending_reply(*handler, answer->id, prompt_answer(std::move(answer->answer)));
      continue;
    }
    // No continue here: after waking whatever waits, Close is also sent on to the session.
    if (std::holds_alternative<terminal::command::Close>(*command)) {
      close->set(true);
      net::clear_pending_replies(*handler);
    }
    if (!session.send(std::move(*command))) break;
  }
  close->set(true);
  net::clear_pending_replies(*handler);
}

}  // namespace

std::expected<void, terminal::TransportError> run_network_worker(terminal::CommandReceiver commands,
                                                                 terminal::EventSender events,
                                                                 NetworkSessionBody session) {
  std::optional<asio::io_context> io;
  try {
    io.emplace(1);
  } catch (const std::system_error&) {
    return std::unexpected(terminal::TransportError{terminal::tr("ssh.terminal.runtime_failed")});
  }
  // Two levels: the outer is empty until the session returns, the inner is empty after an ordinary
  // end and otherwise holds the error text. Declared outside the block because the session's
  // coroutine writes to it by reference.
  std::optional<std::optional<std::string>> failure;
  {
    auto [close_tx, close_rx] = base::make_cancel_signal();
    auto close = std::make_shared<base::CancelSender>(std::move(close_tx));
    // Copies events into the callback, so this must come before events is moved into the session's
    // inputs. The callback's result tells the handler whether the question could be queued.
    auto handler = net::new_client_handler(
        [sink = events](const net::ConnectionPrompt& prompt, std::uint64_t id) mutable {
          TransportEvent e = terminal::event::Prompt{id, connection_question(prompt)};
          return sink.try_send(e).has_value();
        },
        std::move(close_rx));
    // The terminal's commands are awaited on the runtime itself: a blocking receive would
    // hold its one thread, and a thread of its own would have to poll for the end.
    auto [session_tx, session_rx] = base::make_channel<TransportCommand>(base::kUnbounded);
    asio::co_spawn(*io, dispatch_transport_commands(std::move(commands), handler, close, std::move(session_tx)),
                   asio::detached);
    NetworkSession inputs{io->get_executor(), handler, std::move(session_rx), std::move(events)};
    // The lambda itself is passed, not its awaitable, so that co_spawn keeps the closure and its
    // captured inputs alive while the coroutine runs.
    asio::co_spawn(
        *io,
        [&, inputs = std::move(inputs)]() mutable -> asio::awaitable<void> {
          failure = co_await session(std::move(inputs));
          io->stop();  // helpers (the dispatcher, SFTP pumps, readers) end with the runtime
        },
        asio::detached);
    io->run();
    // Stopping the loop can leave the dispatcher suspended short of its own cleanup, so open
    // questions are dropped here.
    net::clear_pending_replies(*handler);
  }
  io.reset();  // frames of the helpers, and with them every channel, go on this thread
  if (failure && *failure) return std::unexpected(terminal::TransportError{std::move(**failure)});
  return {};
}

}  // namespace korvane::net_terminal

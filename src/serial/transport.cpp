/*
 * Runs one session on two threads that share a port and a stop flag. The reader thread turns
 * arriving bytes into Output events, while the calling thread runs a coroutine that takes commands
 * from the queue and writes to the port. Either side can end the session: a reader that stops
 * wakes the coroutine, and once the coroutine is done the run signals the reader through an
 * eventfd and joins it. Failures to start come back as the result, later ones as Error events.
 */
#include "serial/transport.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "base/thread_name.h"
#include "base/unique_fd.h"
#include "base/watch.h"
#include "serial/port.h"
#include "terminal/translate.h"

namespace korvane::serial {
namespace {

using namespace std::chrono_literals;
using terminal::os_error_text;
using terminal::tr;
namespace command = terminal::command;
namespace event = terminal::event;

constexpr auto kBreakHold = 300ms;

// Both threads of a line wait on their events alone: the reader on the port and its stop
// signal, the command loop on its queue and the reader's end.
struct Shared {
  Shared(SerialPort p, std::shared_ptr<base::Waker> w) : port(std::move(p)), commands_waker(std::move(w)) {}
  SerialPort port;
  std::atomic<bool> stop{false};
  // A blocked reader cannot see the flag change, so this descriptor is waited on together with the
  // port.
  base::UniqueFd stop_reader{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  std::shared_ptr<base::Waker> commands_waker;
  // True for the first caller only, which is the one that may report.
  bool raise_stop() { return !stop.exchange(true); }
  // Sets the flag before the signal, so a failure met while closing finds raise_stop() false and
  // is not reported.
  void end_reader() {
    stop.store(true);
    const std::uint64_t one = 1;
    (void)!::write(stop_reader.get(), &one, sizeof one);
  }
};

void read_serial_port(std::shared_ptr<Shared> shared, std::string device, terminal::EventSender events) {
  base::set_thread_name("serial-reader");
  std::string buffer(terminal::kReadChunk, '\0');
  while (!shared->stop.load() && shared->port.wait_readable(shared->stop_reader.get())) {
    ReadResult r = shared->port.read(buffer.data(), buffer.size());
    if (r.kind == ReadResult::Kind::TimedOut) continue;
    if (r.kind == ReadResult::Kind::Data) {
      if (!events.send(event::Output{buffer.substr(0, r.count)})) break;
      continue;
    }
    std::string message = r.kind == ReadResult::Kind::End
                              ? tr("serial.lost", {{"device", device}})
                              : tr("serial.lost_error", {{"device", device}, {"error", os_error_text(r.code)}});
    if (shared->raise_stop()) events.send(event::Error{std::move(message)});
    break;
  }
  // The flag must be set before the wake: the command loop, once woken, looks at the flag and
  // would go back to waiting if it were still false.
  shared->stop.store(true);
  shared->commands_waker->wake();
}

class Run : public terminal::TransportRun {
 public:
  explicit Run(hosts::SerialTarget target) : target_(std::move(target)) {}
  std::expected<void, terminal::TransportError> run(terminal::TerminalSize, terminal::CommandReceiver commands,
                                                    terminal::EventSender events) override {
    return run_serial_transport(target_, std::move(commands), std::move(events));
  }

 private:
  hosts::SerialTarget target_;
};

void handle(Shared& shared, const std::string& device, terminal::TransportCommand& c, terminal::EventSender& events) {
  // Turns Input into RawInput so that one branch writes both; the bytes are moved out before the
  // assignment destroys what `in` points to.
  if (auto* in = std::get_if<command::Input>(&c)) c = command::RawInput{std::move(in->bytes)};
  if (auto* raw = std::get_if<command::RawInput>(&c)) {
    auto written = shared.port.write_all(raw->bytes);
    // A failed write ends the session: the raised flag stops the command loop on its next pass.
    if (!written && shared.raise_stop())
      events.send(
          event::Error{tr("serial.write_error", {{"device", device}, {"error", os_error_text(written.error())}})});
  } else if (std::holds_alternative<command::Break>(c)) {
    if (shared.port.set_break()) {
      // Sleeping on the command thread holds back later input until the break is over.
      std::this_thread::sleep_for(kBreakHold);
      shared.port.clear_break();
    }
  } else if (std::holds_alternative<command::Close>(c)) {
    shared.end_reader();
  }
  // The rest means nothing on a serial line; a reply end goes with the command.
}

}  // namespace

std::unique_ptr<terminal::TransportRun> SerialTransportFactory::make_transport() {
  return std::make_unique<Run>(target_);
}

std::expected<void, terminal::TransportError> run_serial_transport(const hosts::SerialTarget& target,
                                                                   terminal::CommandReceiver commands,
                                                                   terminal::EventSender events) {
  auto port = open_serial_port(target.device, target.settings);
  if (!port) return std::unexpected(terminal::TransportError{describe_serial_open_error(target.device, port.error())});
  asio::io_context io(1);
  auto shared = std::make_shared<Shared>(std::move(*port), std::make_shared<base::Waker>(io.get_executor()));
  if (shared->stop_reader.get() < 0) return std::unexpected(terminal::TransportError{tr("serial.reader_thread")});
  std::thread reader;
  try {
    reader = std::thread(read_serial_port, shared, target.device, events);
  } catch (const std::system_error&) {
    return std::unexpected(terminal::TransportError{tr("serial.reader_thread")});
  }
  events.send(event::Connected{});
  // The coroutine uses the captures kept in this lambda object, which therefore has to outlive
  // io.run().
  auto take_commands = [&]() -> asio::awaitable<void> {
    const auto& waker = shared->commands_waker;
    for (;;) {
      // Reset comes before both checks: a wake that arrives after it still ends the wait below,
      // whereas resetting after the checks could erase the news of a command just queued.
      waker->reset();
      if (shared->stop.load()) break;
      auto c = commands.try_recv();
      if (c) {
        handle(*shared, target.device, *c, events);
        continue;
      }
      if (c.error() == base::RecvError::Closed) break;
      co_await waker->wait(std::nullopt);
    }
  };
  commands.attach(shared->commands_waker);
  asio::co_spawn(io, take_commands(), asio::detached);
  io.run();
  commands.detach(shared->commands_waker);
  // When the queue closed first, the reader still waits on the port; without this signal join()
  // could block for as long as the line is quiet.
  shared->end_reader();
  reader.join();
  return {};
}

}  // namespace korvane::serial

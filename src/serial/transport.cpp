#include "serial/transport.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "base/thread_name.h"
#include "serial/port.h"
#include "terminal/translate.h"

namespace korvane::serial {
namespace {

using namespace std::chrono_literals;
using terminal::os_error_text;
using terminal::tr;
namespace command = terminal::command;
namespace event = terminal::event;

constexpr auto kCommandWait = 20ms;
constexpr auto kBreakHold = 300ms;

struct Shared {
  explicit Shared(SerialPort p) : port(std::move(p)) {}
  SerialPort port;
  std::atomic<bool> stop{false};
  // True for the first caller only: the one that may report.
  bool raise_stop() { return !stop.exchange(true); }
};

void read_serial_port(std::shared_ptr<Shared> shared, std::string device, terminal::EventSender events) {
  base::set_thread_name("serial-reader");
  std::string buffer(terminal::kReadChunk, '\0');
  while (!shared->stop.load()) {
    ReadResult r = shared->port.read(buffer.data(), buffer.size());
    if (r.kind == ReadResult::Kind::TimedOut) continue;
    if (r.kind == ReadResult::Kind::Data) {
      if (!events.send(event::Output{buffer.substr(0, r.count)})) return;
      continue;
    }
    std::string message = r.kind == ReadResult::Kind::End
                              ? tr("serial.lost", {{"device", device}})
                              : tr("serial.lost_error", {{"device", device}, {"error", os_error_text(r.code)}});
    if (shared->raise_stop()) events.send(event::Error{std::move(message)});
    return;
  }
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
  if (auto* in = std::get_if<command::Input>(&c)) c = command::RawInput{std::move(in->bytes)};
  if (auto* raw = std::get_if<command::RawInput>(&c)) {
    auto written = shared.port.write_all(raw->bytes);
    if (!written && shared.raise_stop())
      events.send(
          event::Error{tr("serial.write_error", {{"device", device}, {"error", os_error_text(written.error())}})});
  } else if (std::holds_alternative<command::Break>(c)) {
    if (shared.port.set_break()) {
      std::this_thread::sleep_for(kBreakHold);
      shared.port.clear_break();
    }
  } else if (std::holds_alternative<command::Close>(c)) {
    shared.stop.store(true);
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
  auto shared = std::make_shared<Shared>(std::move(*port));
  std::thread reader;
  try {
    reader = std::thread(read_serial_port, shared, target.device, events);
  } catch (const std::system_error&) {
    return std::unexpected(terminal::TransportError{tr("serial.reader_thread")});
  }
  events.send(event::Connected{});
  while (!shared->stop.load()) {
    auto c = commands.recv_until(std::chrono::steady_clock::now() + kCommandWait);
    if (!c) {
      if (c.error() == base::RecvError::Closed) shared->stop.store(true);
      continue;
    }
    handle(*shared, target.device, *c, events);
  }
  reader.join();
  return {};
}

}  // namespace korvane::serial

#pragma once

// Serial lines: the serial kind of the transport seam. The run opens the port, starts
// "korvane-serial-reader" to pass what arrives to the terminal, and writes input and
// breaks from the terminal's transport thread. There is no login, window size or
// remote process: the session is the open port.
//
// A stop flag shared by both threads ends the session; whoever raises it first is the
// only one to report a failure, so a session shows at most one error.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "hosts/target/serial_target.h"
#include "terminal/transport.h"

namespace korvane::serial {

class SerialTransportFactory : public terminal::TransportFactory {
 public:
  explicit SerialTransportFactory(hosts::SerialTarget target) : target_(std::move(target)) {}
  std::unique_ptr<terminal::TransportRun> make_transport() override;
  const std::vector<std::string>& login_commands() const override { return no_commands_; }

 private:
  hosts::SerialTarget target_;
  std::vector<std::string> no_commands_;
};

std::expected<void, terminal::TransportError> run_serial_transport(const hosts::SerialTarget& target,
                                                                   terminal::CommandReceiver commands,
                                                                   terminal::EventSender events);

}  // namespace korvane::serial

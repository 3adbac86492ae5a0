#pragma once

// Local shells in a pseudo-terminal: the local-shell kind of the transport seam. The run
// opens a pty, starts the program in a session of its own with the pty as its controlling
// terminal, and carries bytes both ways until the program ends or the terminal closes.
//
// Threads: the run itself on the terminal's transport thread (commands, resize, exit
// status, the working folder), and "korvane-pty-reader", which waits in poll() on the
// pty and a stop eventfd, so that a background child still holding the pty cannot keep
// a closed terminal waiting. The reader applies a small chunk itself while the parser
// thread is idle (InlineOutput), else hands it over.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "terminal/transport.h"

namespace korvane::terminal {

// Output the pty reader hands over at most at a time. A pty gives a few KiB per read; the
// reader gathers what is there, so that a flood wakes the parser once per chunk while a
// keystroke's echo still goes at once.
inline constexpr std::size_t kPtyChunk = std::size_t(64) << 10;

struct LocalShellLaunch {
  std::optional<std::string> shell;              // the Shell setting, trimmed; none: the default
  std::optional<std::string> working_directory;  // where to start; ignored when it is no folder
  std::optional<std::string> kept_output;        // shown first (a saved terminal)
};

class LocalShellFactory : public TransportFactory {
 public:
  explicit LocalShellFactory(LocalShellLaunch launch) : launch_(std::move(launch)) {}
  std::unique_ptr<TransportRun> make_transport() override;
  const std::vector<std::string>& login_commands() const override { return no_commands_; }

 private:
  LocalShellLaunch launch_;
  std::vector<std::string> no_commands_;
};

// The run operation of a local shell; `direct`, when given, lets the UI write typed input
// into the pty while the run is idle, and `inline_output` lets the reader apply small chunks
// of output on its own thread.
std::expected<void, TransportError> spawn_local_pty(const LocalShellLaunch& launch, TerminalSize size,
                                                    CommandReceiver commands, EventSender events,
                                                    std::shared_ptr<DirectInput> direct = nullptr,
                                                    std::shared_ptr<InlineOutput> inline_output = nullptr);

// The environment a local shell gets: this program's, without the variables of a
// packaged launch, with "TERM", "COLORTERM" and "TERM_PROGRAM" set.
std::vector<std::string> local_shell_environment(char** base);

}  // namespace korvane::terminal

#pragma once

// Test support: a loopback sshd whose sessions run a plain shell. sshd still starts a
// forced command through the user's login shell, but the user's interactive start-up
// files are not read for the session itself.

#include "testsupport/sshd.h"

namespace korvane::workspace {

inline testsupport::SshdOptions quick_shell() {
  testsupport::SshdOptions options;
  // Commands beside the shell (the system probe) still run as asked.
  options.extra_config = {
      R"(ForceCommand if [ -n "$SSH_ORIGINAL_COMMAND" ]; then exec /bin/sh -c "$SSH_ORIGINAL_COMMAND"; )"
      R"(else exec /bin/sh -i; fi)"};
  return options;
}

}  // namespace korvane::workspace

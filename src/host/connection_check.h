#pragma once

// "Test connection": what the form holds, tested before it is saved, on a thread of its
// own ("korvane-connection-test"): a full SSH test, a reachability check for telnet, an
// open check of a serial port. A host-key question opens the trust dialog in the form's
// window; the outcome shows there as a notification.

#include <functional>
#include <memory>

#include "ssh_terminal/tester.h"

namespace korvane::host {

class HostForm;

// False when the form's values fail their checks (the message is shown) and no test runs.
// `done` runs on the UI thread once the outcome is shown, while the form still exists.
// The test's words in the current language, for the workspace's tester.
std::shared_ptr<const ssh::TestTexts> translated_test_texts();

bool start_connection_test(HostForm& form, std::shared_ptr<ssh_terminal::ConnectionTester> tester,
                           std::function<void()> done = {});

}  // namespace korvane::host

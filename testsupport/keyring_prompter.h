#pragma once

// The desktop's keyring prompter (gcr-prompter on a private Xvfb) on the session bus of a
// PrivateKeyring, whose prompts nobody answers: a keyring that asks to be unlocked waits
// on it, as on a desktop where the user does not see the prompt. Counts the prompts the
// keyring begins. Made while the PrivateKeyring lives (its bus is in the environment).

#include <filesystem>
#include <memory>
#include <string>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::testsupport {

class UnansweredPrompter {
 public:
  UnansweredPrompter();
  // False when the display, the prompter or the bus monitor did not come up (a message
  // went to the test's failure).
  bool ready() const { return ready_; }
  // How many prompts the keyring has begun so far.
  int prompts_begun() const;
  // Ends the prompter, as a user who closes the prompt: the keyring takes it as dismissed.
  void leave() { prompter_.reset(); }

 private:
  TempDir dir_{"korvane-prompter"};
  std::unique_ptr<ChildProcess> display_, monitor_, prompter_;
  bool ready_ = false;
};

}  // namespace korvane::testsupport

#pragma once

// The desktop's keyring prompter (gcr-prompter on a private Xvfb) on the session bus of a
// PrivateKeyring. Nobody answers its prompts unless the test does (typing into the prompt's
// window): a keyring that asks to be unlocked waits on it, as on a desktop where the user
// has not answered yet. Counts the prompts the keyring begins. Made while the
// PrivateKeyring lives (its bus is in the environment).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::testsupport {

class KeyringPrompter {
 public:
  KeyringPrompter();
  // False when the display, the prompter or the bus monitor did not come up (a message
  // went to the test's failure).
  bool ready() const { return ready_; }
  // How many prompts the keyring has begun so far.
  int prompts_begun() const;
  // Whether a prompt's window is on the display now.
  bool prompt_shown() const;
  // Types `password` into the prompt's window and confirms it, as the user would. False
  // when no prompt was shown or typing failed.
  bool answer(const std::string& password) const;
  // Ends the prompter, as a user who closes the prompt: the keyring takes it as dismissed.
  void leave() { prompter_.reset(); }

 private:
  // The window of the prompt on screen, by its id.
  std::optional<std::string> prompt_window() const;
  RunResult on_display(const std::vector<std::string>& argv) const;

  TempDir dir_{"korvane-prompter"};
  std::string display_name_;
  std::unique_ptr<ChildProcess> display_, monitor_, prompter_;
  bool ready_ = false;
};

}  // namespace korvane::testsupport

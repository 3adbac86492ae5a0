#pragma once

// Automatic login: watch the output for the user-name and password prompts and answer
// them once each. A pure state machine; the session feeds it output, waits 100 ms of
// silence after a prompt and then asks for the answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secure.h"

namespace korvane::telnet {

// Drops escape sequences (CSI, and DCS/SOS/OSC/PM/APC strings) from output, across
// chunks; what is left is handed to the watcher byte by byte.
class EscapeStripper {
 public:
  template <class F>
  void feed(std::string_view bytes, F&& take) {
    for (char ch : bytes)
      if (step(static_cast<unsigned char>(ch))) take(ch);
  }

 private:
  enum class State : std::uint8_t { Text, Escape, Csi, String, StringEscape };
  bool step(unsigned char b);  // true: the byte is text
  State state_ = State::Text;
};

enum class PromptKind : std::uint8_t { None, User, Password };

// The host's prompt setting, trimmed and lower-cased, or the usual prompts.
std::vector<std::string> user_prompt_list(std::string_view setting);
std::vector<std::string> password_prompt_list(std::string_view setting);

// The current line of output, escape sequences removed: what a prompt is read from.
class PromptWatch {
 public:
  static constexpr std::size_t kMaxTail = 512;
  void feed(std::string_view bytes);
  // Whether the line, without trailing white space and lower-cased, ends with a prompt.
  bool ends_with_any(const std::vector<std::string>& prompts) const;
  void clear() { tail_.clear(); }

 private:
  friend struct PromptTail;  // the tests' look at the line kept (testing/)
  EscapeStripper stripper_;
  std::string tail_;
};

class AutoLogin {
 public:
  AutoLogin(std::string user, std::optional<base::SecretString> password, std::string_view user_prompt,
            std::string_view password_prompt);

  void feed(std::string_view bytes);
  PromptKind prompt_at_end() const;
  // What to type for the prompt at the end of the output (CR included); the caller
  // wipes it after sending.
  std::optional<base::SecretString> answer();
  // The user's own input ends the login unless it is empty or starts with ESC.
  void user_typed(std::string_view input);
  bool finished() const { return phase_ == Phase::Done; }

 private:
  friend struct PromptTail;  // the tests' look at the line kept (testing/)
  enum class Phase : std::uint8_t { WaitingForUser, UserSent, Done };
  void finish();
  std::string user_;
  std::optional<base::SecretString> password_;
  std::vector<std::string> user_prompts_;
  std::vector<std::string> password_prompts_;
  PromptWatch watch_;
  Phase phase_ = Phase::WaitingForUser;
};

}  // namespace korvane::telnet

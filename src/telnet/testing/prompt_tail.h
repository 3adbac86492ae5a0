#pragma once

// The line of output a prompt watch keeps, and an auto-login's: a test checks that it stays
// within its bound whatever the host sends.

#include <string>

#include "telnet/login.h"

namespace korvane::telnet {

struct PromptTail {
  static const std::string& of(const PromptWatch& watch) { return watch.tail_; }
  static const std::string& of(const AutoLogin& login) { return of(login.watch_); }
};

namespace testing {

inline const std::string& tail(const PromptWatch& watch) {
  return PromptTail::of(watch);
}

inline const std::string& tail(const AutoLogin& login) {
  return PromptTail::of(login);
}

}  // namespace testing
}  // namespace korvane::telnet

#pragma once

// Whether a keychain access's set-up has ended: a test waits for it before it calls, so
// that its calls meet the keychain and not "not yet".

#include <mutex>

#include "workspace/services/keychain_access.h"

namespace korvane::workspace {

struct KeychainAccessWatch {
  static bool settled(const KeychainAccess& access) {
    std::lock_guard lock(access.mutex_);
    return access.settled_;
  }
};

namespace testing {

inline bool keychain_settled(const KeychainAccess& access) {
  return KeychainAccessWatch::settled(access);
}

}  // namespace testing
}  // namespace korvane::workspace

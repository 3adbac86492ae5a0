#pragma once

// Whether a remote dialog is testing its connection: a test checks that a test ends.

#include "sync_service/qt/remote_dialog.h"

namespace korvane::sync_service {

struct RemoteDialogWatch {
  static bool testing(const RemoteDialog& dialog) { return dialog.testing_; }
};

namespace testing {

inline bool test_running(const RemoteDialog& dialog) {
  return RemoteDialogWatch::testing(dialog);
}

}  // namespace testing
}  // namespace korvane::sync_service

#pragma once

// What an import dialog loaded and the model of what it found: a test checks a source's outcome.

#include "host/import/qt/import_dialog.h"

namespace korvane::host::qt {

struct ImportDialogWatch {
  static const ImportLoadState& load_state(const ImportDialog& dialog) { return dialog.state_; }
  static ImportModel& model(const ImportDialog& dialog) { return *dialog.model_; }
};

namespace testing {

inline const ImportLoadState& load_state(const ImportDialog& dialog) {
  return ImportDialogWatch::load_state(dialog);
}

inline ImportModel& model(const ImportDialog& dialog) {
  return ImportDialogWatch::model(dialog);
}

}  // namespace testing
}  // namespace korvane::host::qt

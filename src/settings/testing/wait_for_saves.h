#pragma once

// Waits until the store's newest record is on disk or its save failed (which is then
// reported): a test reads the file its change wrote. The program itself never waits: its
// store's end writes what is pending.

#include "settings/store.h"
#include "settings/store_writer.h"

namespace korvane::settings {

struct SettingsSavesWatch {
  static void wait(SettingsStore& store) {
    if (store.writer_) store.writer_->wait();
  }
};

namespace testing {

inline void wait_for_saves(SettingsStore& store) {
  SettingsSavesWatch::wait(store);
}

}  // namespace testing
}  // namespace korvane::settings

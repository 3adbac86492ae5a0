#pragma once

// The file a settings store keeps to: a test reads what a change wrote.

#include <filesystem>
#include <optional>

#include "settings/store.h"

namespace korvane::settings {

struct SettingsStoreWatch {
  static const std::optional<std::filesystem::path>& path(const SettingsStore& store) { return store.path_; }
};

namespace testing {

inline const std::optional<std::filesystem::path>& path(const SettingsStore& store) {
  return SettingsStoreWatch::path(store);
}

}  // namespace testing
}  // namespace korvane::settings

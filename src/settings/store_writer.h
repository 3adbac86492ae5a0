#pragma once

// Writes "settings.json" off the UI thread. A burst of changes costs at most the write in
// progress and one more: each write takes the newest record handed over, and the records
// between are never written. A failed write is reported on the UI thread; failures that
// come before the report has run join it, so a slider dragged on a full disk gives one
// notice.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/executor.h"
#include "settings/settings.h"

namespace korvane::settings {

class SettingsWriter {
 public:
  using FailureHandler = std::function<void(const std::string& error)>;

  // `on_failure` runs on the UI thread (or in wait()) with the save's error text.
  SettingsWriter(std::filesystem::path path, FailureHandler on_failure);
  SettingsWriter(const SettingsWriter&) = delete;
  SettingsWriter& operator=(const SettingsWriter&) = delete;
  // Waits for the newest record to be on disk.
  ~SettingsWriter();

  // UI thread. Copies nothing: the record is immutable and shared.
  void write(std::shared_ptr<const AppSettings> record);
  // Returns once every record handed over is written (or has failed), reporting a failure
  // that has not been reported yet; for quitting and tests.
  void wait();

 private:
  struct State;
  static void run(const std::shared_ptr<State>& state);
  static void report(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  base::Executor::Lane lane_;
};

}  // namespace korvane::settings

/*
 * Passes settings records to a background lane and failures back to the UI thread. write() leaves
 * the newest record in a shared state and posts a job only when none is running; the job saves
 * until it finds no record left. Job and notice work on that state, not on the writer.
 */
#include "settings/store_writer.h"

#include <mutex>
#include <optional>
#include <utility>

#include "settings/settings_file.h"
#include "ui/dispatcher.h"

namespace korvane::settings {

struct SettingsWriter::State {
  const std::filesystem::path path;
  FailureHandler on_failure;  // UI thread only; emptied when the writer goes
  std::mutex mutex;
  std::shared_ptr<const AppSettings> pending;  // the newest record not yet taken
  bool running = false;                        // a job is queued or writing
  std::optional<std::string> unreported;       // the last failure, until reported
};

SettingsWriter::SettingsWriter(std::filesystem::path path, FailureHandler on_failure)
    : state_(std::make_shared<State>(std::move(path), std::move(on_failure))),
      lane_(base::Executor::shared().make_lane()) {}

SettingsWriter::~SettingsWriter() {
  wait();
  // A notice still queued in the event loop now finds no handler, or no state at all, and calls
  // nothing.
  state_->on_failure = nullptr;
}

void SettingsWriter::write(std::shared_ptr<const AppSettings> record) {
  std::lock_guard lock(state_->mutex);
  state_->pending = std::move(record);
  // Flag and record change under one lock, so a running job either takes this record or has
  // already cleared the flag and a new job is posted.
  if (std::exchange(state_->running, true)) return;
  lane_.post([state = state_] { run(state); });
}

void SettingsWriter::wait() {
  lane_.wait();
  report(state_);
}

void SettingsWriter::run(const std::shared_ptr<State>& state) {
  for (;;) {
    std::shared_ptr<const AppSettings> record;
    {
      std::lock_guard lock(state->mutex);
      record = std::exchange(state->pending, nullptr);
      if (!record) {
        state->running = false;
        return;
      }
    }
    // Saved with the lock released, so write() does not wait for the disk.
    auto saved = save_settings(state->path, *record);
    if (saved) continue;
    bool first;
    {
      std::lock_guard lock(state->mutex);
      // Later failures only replace the text that the notice already posted will carry.
      first = !state->unreported;
      state->unreported = saved.error();
    }
    if (first)
      ui::post_to_ui([weak = std::weak_ptr(state)] {
        if (auto alive = weak.lock()) report(alive);
      });
  }
}

void SettingsWriter::report(const std::shared_ptr<State>& state) {
  std::optional<std::string> error;
  {
    std::lock_guard lock(state->mutex);
    error = std::exchange(state->unreported, std::nullopt);
  }
  if (error && state->on_failure) state->on_failure(*error);
}

}  // namespace korvane::settings

#pragma once

// The one owner of the settings while the application runs. Views read a shared,
// immutable snapshot (a pointer copy); every change goes through update_settings.
// UI thread only.

#include <QString>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "settings/store_writer.h"
#include "ui/entity.h"

namespace korvane::settings {

// The outcome of loading, shown once by the main window. No value means no problem.
struct SettingsProblem {
  enum class Kind { Unreadable, Unsaved };
  Kind kind;
  std::string reason;
  bool operator==(const SettingsProblem&) const = default;
};

// The store's one event: a change could not be written.
struct SettingsSaveFailed {
  QString message;
};

class SettingsStore {
 public:
  using Subscription = std::uint64_t;
  using Observer = std::function<void()>;
  using SaveFailedHandler = std::function<void(const SettingsSaveFailed&)>;

  // `settings` must already be normalised and relativised.
  SettingsStore(AppSettings settings, std::optional<std::filesystem::path> path);
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;
  // Waits for the newest record to be on disk.
  ~SettingsStore();

  // The record as held (background images relative to the backgrounds folder).
  const AppSettings& record() const { return *record_; }
  // The parent of the path joined with "backgrounds"; none without a path.
  std::optional<std::filesystem::path> backgrounds_dir() const;

  // Called after every change that altered the record.
  Subscription observe(Observer fn);
  void unobserve(Subscription id);
  Subscription on_save_failed(SaveFailedHandler fn);
  void unsubscribe_save_failed(Subscription id);

 private:
  friend struct SettingsStoreWatch;  // the tests' look at its file (testing/)
  friend struct SettingsSavesWatch;  // the tests' wait for the file (testing/)
  friend std::shared_ptr<const AppSettings> settings_snapshot(const SettingsStore& store);
  friend void update_settings(SettingsStore& store, const std::function<void(AppSettings&)>& change);
  void replace(AppSettings settings);
  void notify();
  void report_save_failure(const std::string& error);

  std::shared_ptr<const AppSettings> record_;
  std::shared_ptr<const AppSettings> snapshot_;  // images resolved to full paths
  std::optional<std::filesystem::path> path_;
  // Notified with the record after every change; save failures on their own.
  ui::Entity<std::shared_ptr<const AppSettings>> changed_;
  ui::Entity<SettingsSaveFailed> save_failed_;
  // Last: it reports through save_failed_ while it is destroyed.
  std::unique_ptr<SettingsWriter> writer_;
};

struct LoadedSettings {
  std::shared_ptr<SettingsStore> store;
  std::optional<SettingsProblem> problem;
};

// The settings file's path, with the data folder created; an error text when the
// folder cannot be created. The start-up passes its data folder rule.
using SettingsPathFn = std::function<std::expected<std::filesystem::path, std::string>()>;

// The first preferred interface language of the session (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG), as a locale name such as "ja_JP"; none when nothing is set.
std::optional<std::string> system_ui_locale();

// The start-up entry: asks `settings_path` for the file and loads it; when that fails,
// a store with the defaults, no path and the problem Unsaved.
LoadedSettings load_settings_store(const SettingsPathFn& settings_path);
// Reads and understands the file at `path`. A file that cannot be read or understood is
// first copied whole to "settings.json.damaged"; when that copy cannot be made, the
// store gets no path (nothing is saved over the user's file) and the problem says so.
LoadedSettings load_settings(const std::filesystem::path& path);

// The translated notice for a load problem.
QString settings_problem_text(const SettingsProblem& problem);

// "zh-CN", "en" or "ja" for the language setting and the system locale (e.g. "ja-JP").
std::string_view resolve_ui_language(UiLanguage language, std::optional<std::string_view> system_locale);

// The defaults, built fresh (the built-in rules' notes in the current language).
AppSettings default_settings();
TerminalThemeSettings default_terminal_theme();
AppSettings clone_settings(const AppSettings& settings);
AppSettings normalize_settings(AppSettings settings);
AppSettings relativize_background_paths(AppSettings settings, const std::optional<std::filesystem::path>& folder);
bool settings_equal(const AppSettings& a, const AppSettings& b);
std::optional<std::string> trim_optional_text(std::optional<std::string> text);

// The record with both background images as full paths in the backgrounds folder.
// Cheap: the snapshot is shared and immutable.
std::shared_ptr<const AppSettings> settings_snapshot(const SettingsStore& store);

// The local shell as the settings' shell field shows it.
std::optional<std::string> read_local_shell_setting(const SettingsStore& store);

// The one way to change a setting: runs `change` on the record, normalises, compares,
// and when something changed notifies observers and hands the record to the store's
// writer (when the store has a path), which saves it in the background and emits
// SettingsSaveFailed ("settings.store.save_failed") on the UI thread when that failed.
void update_settings(SettingsStore& store, const std::function<void(AppSettings&)>& change);

}  // namespace korvane::settings

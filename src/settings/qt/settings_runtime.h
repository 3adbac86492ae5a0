#pragma once

// Wires the store to the running application: applies the settings now, after every
// change of the store and on every change of the desktop's theme, shows the kit theme
// through Qt, and turns a failed save into an error notice.

#include <QObject>
#include <memory>

#include "settings/app_values.h"
#include "settings/apply_settings.h"
#include "settings/store.h"

namespace korvane::settings {

class SettingsRuntime : public QObject {
 public:
  // Missing hooks get the desktop's defaults (system appearance, locale, fonts).
  SettingsRuntime(std::shared_ptr<SettingsStore> store, ApplyHooks hooks, QObject* parent = nullptr);
  ~SettingsRuntime() override;

  AppContext& context() { return context_; }
  const std::shared_ptr<SettingsStore>& store() const { return store_; }
  // Applies a fresh snapshot.
  void apply();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend struct SettingsRuntimeWatch;  // the tests' look at its hooks (testing/)
  std::shared_ptr<SettingsStore> store_;
  ApplyHooks hooks_;
  AppContext context_;
  SettingsStore::Subscription observer_ = 0;
  SettingsStore::Subscription save_failed_ = 0;
  bool kit_dirty_ = true;
};

}  // namespace korvane::settings

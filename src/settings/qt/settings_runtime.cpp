#include "settings/qt/settings_runtime.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <set>

#include "shared/kit_style.h"
#include "shared/qt_theme.h"

namespace korvane::settings {
namespace {

bool installed_font(std::string_view family) {
  // Built once: the families do not change while the program runs.
  static const std::set<QString> families = [] {
    auto list = QFontDatabase::families();
    return std::set<QString>(list.begin(), list.end());
  }();
  return families.contains(QString::fromUtf8(family.data(), qsizetype(family.size())));
}

}  // namespace

SettingsRuntime::SettingsRuntime(std::shared_ptr<SettingsStore> store, ApplyHooks hooks, QObject* parent)
    : QObject(parent), store_(std::move(store)), hooks_(std::move(hooks)) {
  if (!hooks_.system_dark) hooks_.system_dark = shared::system_prefers_dark;
  if (!hooks_.system_locale) hooks_.system_locale = system_ui_locale;
  if (!hooks_.is_installed_font) hooks_.is_installed_font = installed_font;
  context_.kit.on_theme_changed = [this] { kit_dirty_ = true; };
  // The kit's rules are in the first sheet applied: a kit widget made later would add them
  // and restyle every widget already there.
  shared::install_kit();
  observer_ = store_->observe([this] { apply(); });
  save_failed_ = store_->on_save_failed([this](const SettingsSaveFailed& e) {
    if (hooks_.notify) hooks_.notify(e.message);
  });
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

SettingsRuntime::~SettingsRuntime() {
  store_->unobserve(observer_);
  store_->unsubscribe_save_failed(save_failed_);
}

void SettingsRuntime::apply() {
  auto snapshot = settings_snapshot(*store_);
  apply_app_theme(*snapshot, context_, hooks_);
  if (kit_dirty_) {
    kit_dirty_ = false;
    shared::apply_kit_to_qt(context_.kit);
  }
}

bool SettingsRuntime::eventFilter(QObject* watched, QEvent* event) {
  // The desktop's theme change reaches every top-level window; applying twice is cheap.
  if (event->type() == QEvent::ThemeChange && watched->isWindowType()) apply();
  return QObject::eventFilter(watched, event);
}

}  // namespace korvane::settings

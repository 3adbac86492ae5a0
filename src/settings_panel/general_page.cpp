/*
 * Builds the General page as two groups of rows, one for the window and one for the app lock. Rows
 * are descriptions made of functions: some make a widget, some refresh the one shown, others read
 * or write a setting. They reach the settings through a weak store reference and do nothing, or
 * give a default, once it is gone. The lock's state comes from the panel instead, and its buttons
 * dispatch application actions rather than change settings themselves.
 */
#include <QLabel>
#include <QWidget>
#include <QPointer>
#include <QSize>
#include <algorithm>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "settings/changes.h"
#include "settings_panel/page_parts.h"
#include "settings_panel/pages.h"
#include "settings_panel/rows.h"
#include "settings_panel/settings_panel.h"
#include "shared/button.h"
#include "shared/even_label.h"
#include "shared/flow_layout.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/stacking_row.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::settings_panel {
namespace {

using settings::AppSettings;

// One stored width out of the three is enough. A store that is gone counts as nothing stored,
// which leaves the reset button disabled.
bool widths_stored(const StoreRef& store) {
  auto held = store.lock();
  if (!held) return false;
  const auto& w = held->record().sidebar_widths;
  return w.left || w.right || w.assistant;
}

void reset_widths(const StoreRef& store) {
  if (auto held = store.lock()) settings::update_settings(*held, settings::reset_sidebar_widths);
}

SettingRow sidebar_widths_row(const StoreRef& store) {
  SettingElement element;
  element.make = [store] {
    auto* button = new shared::Button("sidebar-widths-reset", i18n::localize("settings.window.sidebar_widths_reset"),
                                      shared::ButtonVariant::Outline);
    button->setEnabled(widths_stored(store));
    button->on_click([store] { reset_widths(store); });
    return button;
  };
  // Reuses the shown button when settings change; without it the button would keep the state it
  // was made with.
  element.refresh = [store](QWidget* shown) { shown->setEnabled(widths_stored(store)); };
  auto row = titled_row("settings.window.sidebar_widths", "settings.window.sidebar_widths_description", {}, element);
  // The row's own changed and reset functions share their helpers with the button, so the two ways
  // of resetting cannot disagree.
  row.changed = [store] { return widths_stored(store); };
  row.reset = [store] { reset_widths(store); };
  return row;
}

SettingGroup window_group(const StoreRef& store) {
  using W = settings::WindowSettings;
  // The lambdas inside keep the member pointer by value, because they run long after this call has
  // returned.
  auto window_switch = [&](std::string_view title, std::string_view description, bool W::*field) {
    return titled_row(title, description, {},
                      switch_field(
                          store, [field](const AppSettings& s) { return s.window.*field; },
                          [field](AppSettings& s, bool on) { s.window.*field = on; }));
  };
  SettingGroup group{i18n::localize("settings.window.title"), {}, {}};
  group.rows.push_back(
      window_switch("settings.window.remember_size", "settings.window.remember_size_description", &W::remember_size));
  group.rows.push_back(window_switch("settings.window.remember_position",
                                     "settings.window.remember_position_description", &W::remember_position));
  group.rows.push_back(sidebar_widths_row(store));
  group.rows.push_back(
      window_switch("settings.window.confirm_quit", "settings.window.confirm_quit_description", &W::confirm_quit));
  group.rows.push_back(
      window_switch("settings.window.close_to_tray", "settings.window.close_to_tray_description", &W::close_to_tray));
  return group;
}

// The views point at the string literals in lock_buttons, so they outlive the vector that holds
// these entries.
struct LockButton {
  std::string_view id;
  std::string_view label;
  app::ActionId action;
};

shared::Button* lock_button(const LockButton& b, QWidget* parent) {
  auto* button = new shared::Button(b.id, i18n::localize(b.label), shared::ButtonVariant::Outline, parent);
  QPointer<shared::Button> from(button);
  // Copies the action out of b, which belongs to a temporary list. The button is held by a guarded
  // pointer because the action is dispatched from it.
  button->on_click([from, action = b.action] {
    if (from) ui::dispatch_action(from, app::action_value(action));
  });
  return button;
}

std::vector<LockButton> lock_buttons(bool on) {
  if (!on) return {{"app-lock-enable", "app_lock.enable", app::ActionId::EnableAppLock}};
  return {{"app-lock-now", "app_lock.lock_now", app::ActionId::LockApp},
          {"app-lock-change", "app_lock.change", app::ActionId::ChangeAppLockPassword},
          {"app-lock-disable", "app_lock.disable", app::ActionId::DisableAppLock}};
}

bool buttons_enabled(const AppLockRowState& lock) {
  // Busy disables the buttons in either state. Present matters only while off: with neither flag
  // set, a lock that is on keeps its buttons enabled, and one that is off does not.
  return lock.on ? !lock.busy : lock.present && !lock.busy;
}

// Changes only whether the buttons can be clicked, never which ones exist; turning the lock on or
// off needs a new row.
void sync_lock_buttons(QWidget* row, const AppLockRowState& lock) {
  for (auto* button : row->findChildren<shared::Button*>()) button->setEnabled(buttons_enabled(lock));
}

// The state and its description, which stand beside the buttons only with room for a few
// words a line (ten rem), or less where they need less, as a titled row's texts do.
class LockTexts : public QWidget {
 public:
  using QWidget::QWidget;
  QSize minimumSizeHint() const override {
    const QSize least = QWidget::minimumSizeHint();
    // With ten rem at 160 pixels and a layout minimum of 60, a preferred width of 400 gives 160
    // and one of 120 gives 120. A layout minimum above both wins.
    return {std::max(least.width(), std::min(sizeHint().width(), shared::kit_style().px(10))), least.height()};
  }
};

QWidget* make_lock_row(const AppLockRowState& lock) {
  const auto& style = shared::kit_style();
  auto* row = new QWidget;
  ui::set_element_id(row, "app-lock-status");
  // Beside the texts the buttons stand on one line; where the row lacks the room for both,
  // the buttons go under the texts, and wrap in a narrow tab.
  auto* line = new shared::StackingRow(row, style.px(0.75));
  // The state and its description read as the titled rows' texts around it do: the title
  // strong, the description smaller and muted, as close together.
  auto* texts_box = new LockTexts(row);
  auto* texts = new QVBoxLayout(texts_box);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(style.px(0.125));
  auto* state = shared::plain_label(i18n::localize(lock.on ? "app_lock.enabled" : "app_lock.disabled"), texts_box);
  ui::set_element_id(state, "app-lock-state");
  state->setProperty("kitStrong", true);
  auto* description = new shared::EvenLabel(i18n::localize("app_lock.description"), texts_box);
  shared::set_text_size(description, "small");
  shared::set_tone(description, "muted");
  texts->addWidget(state);
  texts->addWidget(description);
  line->add_widget(texts_box, 1);
  auto* buttons = new QWidget(row);
  auto* flow = new shared::FlowLayout(buttons, style.px(0.75));
  for (const auto& b : lock_buttons(lock.on)) flow->addWidget(lock_button(b, buttons));
  line->add_widget(buttons, 0, shared::StackingRow::Beside::Whole);
  // Has to come after the buttons are added, as it finds them by searching the row's children.
  sync_lock_buttons(row, lock);
  return row;
}

SettingGroup lock_group(SettingsPanel& panel, const StoreRef& store) {
  // Read once for this build: it decides which rows exist and is copied into make. The refresh
  // below asks the panel again, so busy and present stay current.
  const AppLockRowState lock = panel.app_lock_row();
  const QStringList keywords = keywords_of("app_lock.keywords");
  SettingGroup group{i18n::localize("app_lock.title"), {}, {}};
  SettingElement status;
  status.make = [lock] { return make_lock_row(lock); };
  QPointer<SettingsPanel> from(&panel);
  status.refresh = [from](QWidget* shown) {
    if (from) sync_lock_buttons(shown, from->app_lock_row());
  };
  // On and off show different buttons, so each has a row of its own, made anew when the
  // lock turns on or off.
  group.rows.push_back({lock.on ? "app-lock-status-on" : "app-lock-status-off", {}, {}, keywords, status, {}, {}});
  // The idle and CLI settings are offered only while the lock is on.
  if (!lock.on) return group;

  // The upper bound is the largest 32-bit unsigned number, the most that the stored minutes can
  // hold.
  NumberControl idle{0, 4294967295.0, 1, {}, {}, 0};
  idle.get = [store] {
    auto held = store.lock();
    return held ? double(held->record().app_lock_idle_minutes) : 0.0;
  };
  // The typed number passes through lock_minutes_from, which rounds and clamps it: 2.5 is stored
  // as 3 and -3 as 0.
  idle.set = [store](double value) {
    if (auto held = store.lock())
      settings::update_settings(*held,
                                [&](AppSettings& s) { s.app_lock_idle_minutes = settings::lock_minutes_from(value); });
  };
  auto idle_row = titled_row("app_lock.idle_title", "app_lock.idle_description", {}, idle);
  // Lets a search for the lock's keywords find this row even where its title and description lack
  // the word.
  idle_row.keywords = keywords;
  group.rows.push_back(std::move(idle_row));
  auto cli_row = titled_row("app_lock.allow_cli", "app_lock.allow_cli_description", {},
                            switch_field(
                                store, [](const AppSettings& s) { return s.app_lock_allow_cli; },
                                [](AppSettings& s, bool on) { s.app_lock_allow_cli = on; }));
  cli_row.keywords = keywords;
  group.rows.push_back(std::move(cli_row));
  return group;
}

}  // namespace

// The order of the groups is the order on the page, and the tests reach the lock's group by index
// 1.
Groups build_general_page(SettingsPanel& panel, const settings::AppContext*) {
  const StoreRef store = panel.settings_store();
  return {window_group(store), lock_group(panel, store)};
}

}  // namespace korvane::settings_panel

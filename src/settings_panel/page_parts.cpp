/*
 * Turns translation keys and callbacks into the pieces a settings page is put together from: rows,
 * elements and two kinds of button. Row texts are localized when the row is built, so a row keeps
 * the language of that moment. The button builders work the other way round: they store the
 * callback and run it at each click, so the action or the menu reflects the state at the click.
 * Both click handlers hold their button through a QPointer and do nothing once it is gone.
 */
#include "settings_panel/page_parts.h"

#include <QApplication>
#include <QPointer>

#include "i18n/i18n.h"
#include "settings/app_values.h"
#include "settings_panel/rows.h"
#include "shared/menu.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::settings_panel {

QStringList keywords_of(std::string_view key) {
  QStringList out;
  // No key means no keywords. setting_keywords cannot express that, since it returns one empty
  // piece even for empty text.
  if (key.empty()) return out;
  for (const std::string& word : setting_keywords(i18n::localize(key).toStdString()))
    out.push_back(QString::fromStdString(word));
  return out;
}

SettingRow titled_row(std::string_view title_key, std::string_view description_key, std::string_view keywords_key,
                      SettingControl control) {
  SettingRow row;
  row.key = std::string(title_key);
  row.title = i18n::localize(title_key);
  if (!description_key.empty()) row.description = i18n::localize(description_key);
  row.keywords = keywords_of(keywords_key);
  row.control = std::move(control);
  return row;
}

SettingElement made_element(std::function<QWidget*()> make, std::function<void(QWidget*)> refresh) {
  SettingElement element;
  element.make = std::move(make);
  element.refresh = std::move(refresh);
  return element;
}

shared::Button* dispatch_button(std::string_view id, const QString& label, shared::ButtonVariant variant,
                                std::function<ui::ActionValue()> make, QWidget* parent) {
  auto* button = new shared::Button(id, label, variant, parent);
  button->set_size(shared::ButtonSize::Small);
  QPointer<shared::Button> from(button);
  button->on_click([from, make = std::move(make)] {
    if (from) ui::dispatch_action(from, make());
  });
  return button;
}

shared::Button* settings_dropdown_button(std::string_view id, const QString& title, const QString& value,
                                         std::function<void(shared::Menu&, QWidget* from)> fill) {
  auto* button = new shared::Button(id, value, shared::ButtonVariant::Outline);
  button->set_size(shared::ButtonSize::Small);
  button->set_icon("icons/chevron-down.svg");
  // The chevron after the value, as the kit's drop-downs draw it.
  button->setLayoutDirection(Qt::RightToLeft);
  button->setToolTip(QStringLiteral("%1: %2").arg(title, value));
  // The handler keeps its own string, because `id` is only a view and its characters may be gone
  // by the time of a click.
  const std::string menu_id = std::string(id) + "-menu";
  QPointer<shared::Button> from(button);
  button->on_click([from, menu_id, fill = std::move(fill)] {
    if (!from) return;
    auto* menu = new shared::Menu(menu_id, from);
    // Each click makes a new menu as a child of the button. Without this the closed ones would
    // pile up until the button is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMaximumHeight(kDropdownMenuHeight);
    // Without it a menu taller than its limit cuts entries off instead of scrolling.
    menu->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
    // The menu takes the application's direction, not the right-to-left one the button was given
    // to place its chevron.
    menu->setLayoutDirection(QApplication::layoutDirection());
    fill(*menu, from);
    menu->popup_below(from);
    // The arrows start from the entry in force.
    for (QAction* entry : menu->actions())
      if (entry->isChecked()) menu->setActiveAction(entry);
  });
  return button;
}

settings::AppContext& context_or_default(const settings::AppContext* context) {
  // One object shared by all callers without a context. It is static so that the returned
  // reference stays valid after the call.
  static settings::AppContext nothing_applied;
  // The views observe the context's values; observing changes none of them.
  return context ? const_cast<settings::AppContext&>(*context) : nothing_applied;
}

}  // namespace korvane::settings_panel

#pragma once

// What the Terminal, Appearance and SFTP pages build their rows from: titled rows from
// their keys, keyword lists, element rows, and the editors the tab keeps for its life.

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>

#include "settings_panel/rows.h"
#include "settings_panel/settings_panel.h"
#include "settings_panel/settings_view.h"
#include "shared/button.h"

namespace korvane::settings {
struct AppContext;
}
namespace korvane::shared {
class Menu;
}
namespace korvane::ui {
class ActionValue;
}

namespace korvane::settings_panel {

// The translated keywords text, split at its commas.
QStringList keywords_of(std::string_view key);
// A row titled by `title_key`, described by `description_key` when it is not empty.
SettingRow titled_row(std::string_view title_key, std::string_view description_key, std::string_view keywords_key,
                      SettingControl control);
// An element made afresh with its page and refreshed in place.
SettingElement made_element(std::function<QWidget*()> make, std::function<void(QWidget*)> refresh = {});
// Whether the window acts on an action now (SettingsPanel::action_check).
using ActionCheck = std::function<bool(app::ActionId)>;

// A small button that dispatches a fresh `make()` to the window on each click.
shared::Button* dispatch_button(std::string_view id, const QString& label, shared::ButtonVariant variant,
                                std::function<ui::ActionValue()> make, QWidget* parent = nullptr);
// A button labelled with the value, its tooltip "title: value", that opens below itself
// the menu `fill` builds (entries dispatch from the button).
shared::Button* settings_dropdown_button(std::string_view id, const QString& title, const QString& value,
                                         std::function<void(shared::Menu&, QWidget* from)> fill);
// The tallest a settings drop-down menu grows before it scrolls.
inline constexpr int kDropdownMenuHeight = 420;

// The application context, or one with nothing applied when the tab has none (tests).
settings::AppContext& context_or_default(const settings::AppContext* context);

// The panel's one editor of type T, made on first use as the panel's child; the tab's
// view moves it into its row and keeps it within the panel.
template <class T, class Make>
T* kept_editor(SettingsPanel& panel, const char* id, Make make) {
  if (auto* found = panel.findChild<T*>(QString::fromLatin1(id))) return found;
  T* editor = make();
  editor->setObjectName(QString::fromLatin1(id));
  editor->hide();
  return editor;
}

}  // namespace korvane::settings_panel

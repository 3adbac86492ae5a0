/*
 * Builds a popup menu from plain, checkable, self-drawn and heading entries, each kept as a
 * QAction of the menu. Plain entries are painted by the menu's style: a tone put on one is stored
 * as a property of its action and turned into palette colours when the style option is filled in.
 * A row entry instead carries a widget that draws its own tone. Handlers run from the action's
 * triggered signal, so the mouse and the keyboard take the same path.
 */
#include "shared/menu.h"

#include <QAction>
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QStyleOptionMenuItem>
#include <QWidgetAction>

#include "shared/kit_style.h"
#include "shared/menu_row.h"
#include "shared/icon.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::shared {

Menu::Menu(std::string_view element_id, QWidget* parent) : QMenu(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setSeparatorsCollapsible(true);
}

QAction* Menu::add_item(std::string_view element_id, const QString& text, std::function<void()> handler, bool enabled) {
  QAction* action = addAction(escape_mnemonic(text));
  ui::set_element_id(action, element_id);
  action->setEnabled(enabled);
  if (handler) connect(action, &QAction::triggered, this, [h = std::move(handler)] { h(); });
  return action;
}

QAction* Menu::add_check_item(std::string_view element_id, const QString& text, bool checked,
                              std::function<void()> handler) {
  QAction* action = add_item(element_id, text, std::move(handler));
  action->setCheckable(true);
  // setChecked emits toggled, not triggered, so giving the entry its first state does not run the
  // handler. On a click Qt flips the check before the handler runs.
  action->setChecked(checked);
  return action;
}

QAction* Menu::add_row_item(std::string_view element_id, const MenuRow& row, bool checked,
                            std::function<void()> handler) {
  auto* action = new QWidgetAction(this);
  ui::set_element_id(action, element_id);
  // What the menu's keys, its accessible entry and a search by text see.
  action->setText(escape_mnemonic(row.label));
  // A row without a tone takes the plain "foreground" colour; the tone "danger" takes
  // "danger.background".
  action->setIcon(kit_icon(row.icon, row.tone.empty() ? "foreground" : row.tone + ".background"));
  action->setCheckable(true);
  action->setChecked(checked);
  action->setDefaultWidget(new MenuRowView(this, action, row));
  if (handler) connect(action, &QAction::triggered, this, [h = std::move(handler)] { h(); });
  addAction(action);
  return action;
}

namespace {
constexpr char kEntryTone[] = "kitEntryTone";
}  // namespace

void Menu::set_entry_tone(QAction* entry, std::string_view tone) {
  entry->setProperty(kEntryTone, QString::fromUtf8(tone.data(), qsizetype(tone.size())));
}

void Menu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
  QMenu::initStyleOption(option, action);
  // An entry without the property yields an empty string and keeps the style's colours.
  const QString tone = action->property(kEntryTone).toString();
  // A lit or disabled entry keeps the sheet's colours for those states.
  if (tone.isEmpty() || !action->isEnabled()) return;
  const QColor color = tone_color(tone.toStdString());
  for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
    option->palette.setColor(QPalette::All, role, color);
}

void Menu::add_heading(const QString& text) {
  auto* label = plain_label(text);
  set_text_size(label, "xsmall");
  set_tone(label, "muted");
  label->setContentsMargins(kit_style().px(0.5), kit_style().px(0.25), kit_style().px(0.5), 2);
  auto* action = new QWidgetAction(this);
  action->setDefaultWidget(label);
  action->setEnabled(false);
  addAction(action);
}

void Menu::add_separator_once() {
  // Only the last action is looked at, so a heading counts as an entry and a separator can follow
  // it.
  const auto entries = actions();
  if (entries.isEmpty() || entries.last()->isSeparator()) return;
  addSeparator();
}

void Menu::popup_below(QWidget* anchor) {
  popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

}  // namespace korvane::shared

#include "shared/menu.h"

#include <QLabel>
#include <QWidgetAction>

#include "shared/kit_style.h"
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
  action->setChecked(checked);
  return action;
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

void Menu::add_note(const QString& text, std::string_view tone) {
  auto* label = plain_label(text);
  label->setWordWrap(true);
  set_text_size(label, "xsmall");
  set_tone(label, tone);
  // Past the check mark and icon column, under the entry's own text.
  label->setContentsMargins(kit_style().px(2.25), 0, kit_style().px(0.5), kit_style().px(0.25));
  auto* action = new QWidgetAction(this);
  action->setDefaultWidget(label);
  action->setEnabled(false);
  addAction(action);
}

void Menu::add_separator_once() {
  const auto entries = actions();
  if (entries.isEmpty() || entries.last()->isSeparator()) return;
  addSeparator();
}

void Menu::popup_below(QWidget* anchor) {
  popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

}  // namespace korvane::shared

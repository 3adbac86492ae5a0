#include "shared/segmented_control.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::shared {

SegmentedControl::SegmentedControl(std::string_view element_id, std::vector<SegmentOption> options,
                                   std::optional<int> selected, std::function<void(int)> on_change, QWidget* parent)
    : QWidget(parent), on_change_(std::move(on_change)) {
  install_kit();
  ui::set_element_id(this, element_id);
  setProperty("kitSegmented", true);
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  for (int i = 0; i < int(options.size()); ++i) {
    auto* button = new QPushButton(escape_mnemonic(options[i].label), this);
    ui::set_element_id(button, std::string(element_id) + "-" + std::to_string(i));
    button->setProperty("kitSegment", true);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setEnabled(!options[i].disabled);
    button->setFocusPolicy(Qt::TabFocus);
    if (!options[i].tooltip.isEmpty()) set_plain_tooltip(button, options[i].tooltip);
    // A click only chooses; the checked look follows the selection, not the click.
    connect(button, &QPushButton::clicked, this, [this, i] { choose(i); });
    row->addWidget(button);
    buttons_.push_back(button);
  }
  set_selected(selected);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::optional<int> SegmentedControl::selected() const {
  for (int i = 0; i < int(buttons_.size()); ++i)
    if (buttons_[i]->isChecked()) return i;
  return std::nullopt;
}

void SegmentedControl::set_selected(std::optional<int> index) {
  for (int i = 0; i < int(buttons_.size()); ++i) buttons_[i]->setChecked(index && *index == i);
}

QPushButton* SegmentedControl::option_button(int index) const {
  return index >= 0 && index < int(buttons_.size()) ? buttons_[index] : nullptr;
}

void SegmentedControl::choose(int index) {
  if (!buttons_[index]->isEnabled()) return;
  set_selected(index);
  if (on_change_) on_change_(index);
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
  const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
  if (step == 0 || buttons_.empty()) return QWidget::keyPressEvent(event);
  const int n = int(buttons_.size());
  int at = selected().value_or(step > 0 ? -1 : n);
  for (int tries = 0; tries < n; ++tries) {
    at += step;
    if (at < 0 || at >= n) break;
    if (buttons_[at]->isEnabled()) {
      choose(at);
      buttons_[at]->setFocus(Qt::TabFocusReason);
      break;
    }
  }
  event->accept();
}

}  // namespace korvane::shared

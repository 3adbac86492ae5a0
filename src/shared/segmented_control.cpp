#include "shared/segmented_control.h"

#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>

#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::shared {

namespace {

bool choosable(const QPushButton* button) {
  return button->isEnabled() && !button->isHidden();
}

// Left and Up go back, Right and Down forward; Left and Right swap in a right-to-left row.
int arrow_step(const QKeyEvent& key, Qt::LayoutDirection direction) {
  if (key.modifiers() & ~Qt::KeypadModifier) return 0;
  const int forward = direction == Qt::RightToLeft ? -1 : 1;
  switch (key.key()) {
    case Qt::Key_Left: return -forward;
    case Qt::Key_Right: return forward;
    case Qt::Key_Up: return -1;
    case Qt::Key_Down: return 1;
    default: return 0;
  }
}

}  // namespace

SegmentedControl::SegmentedControl(std::string_view element_id, std::vector<SegmentOption> options,
                                   std::optional<int> selected, std::function<void(int)> on_change, QWidget* parent)
    : QWidget(parent), on_change_(std::move(on_change)) {
  install_kit();
  ui::set_element_id(this, element_id);
  set_block(this, "segmented");
  setAttribute(Qt::WA_StyledBackground);
  // The row passes the focus it is given to its tab stop. It is no stop itself: a focus
  // proxy would make it one at its own place in the chain, which for a row joined to the
  // window after its neighbours is the chain's end, and Tab would come back to it there.
  setFocusPolicy(Qt::NoFocus);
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
    if (!options[i].tooltip.isEmpty()) set_plain_tooltip(button, options[i].tooltip);
    // A click only chooses; the checked look follows the selection, not the click.
    connect(button, &QPushButton::clicked, this, [this, i] { choose(i); });
    // The arrows, and the enabling or hiding of options the owner does, reach the row.
    button->installEventFilter(this);
    row->addWidget(button);
    buttons_.push_back(button);
  }
  set_selected(selected);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::optional<int> SegmentedControl::selected() const {
  for (int i = 0; i < int(buttons_.size()); ++i)
    if (buttons_[i]->isChecked()) return i;
  return std::nullopt;
}

void SegmentedControl::set_selected(std::optional<int> index) {
  for (int i = 0; i < int(buttons_.size()); ++i) buttons_[i]->setChecked(index && *index == i);
  place_tab_stop();
}

QPushButton* SegmentedControl::option_button(int index) const {
  return index >= 0 && index < int(buttons_.size()) ? buttons_[index] : nullptr;
}

void SegmentedControl::choose(int index) {
  if (!buttons_[index]->isEnabled()) return;
  set_selected(index);
  if (on_change_) on_change_(index);
}

QPushButton* SegmentedControl::tab_stop() const {
  if (const auto at = selected(); at && choosable(buttons_[*at])) return buttons_[*at];
  for (QPushButton* button : buttons_)
    if (choosable(button)) return button;
  return nullptr;
}

void SegmentedControl::place_tab_stop() {
  QPushButton* stop = tab_stop();
  // The other options still take the focus when clicked, as the chosen one then does.
  for (QPushButton* button : buttons_) button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void SegmentedControl::focusInEvent(QFocusEvent* event) {
  if (QPushButton* stop = tab_stop()) stop->setFocus(event->reason());
}

bool SegmentedControl::step(int step) {
  const int n = int(buttons_.size());
  const auto focused =
      std::find_if(buttons_.begin(), buttons_.end(), [](const QPushButton* b) { return b->hasFocus(); });
  const bool had_focus = focused != buttons_.end();
  // From the chosen option, else from the focused one (the tab stop of a row without a choice).
  std::optional<int> from = selected();
  if (!from && had_focus) from = int(focused - buttons_.begin());
  for (int at = from.value_or(step > 0 ? -1 : n) + step; at >= 0 && at < n; at += step) {
    if (!choosable(buttons_[at])) continue;
    choose(at);
    if (had_focus) buttons_[at]->setFocus(Qt::TabFocusReason);
    return true;
  }
  return false;
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
  const int direction = arrow_step(*event, layoutDirection());
  if (direction == 0 || buttons_.empty()) return QWidget::keyPressEvent(event);
  step(direction);
  event->accept();
}

bool SegmentedControl::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (const int direction = arrow_step(*static_cast<QKeyEvent*>(event), layoutDirection())) {
        // At the row's end the key stays here rather than wandering to the next field.
        step(direction);
        return true;
      }
      break;
    case QEvent::EnabledChange:
    case QEvent::ShowToParent:
    case QEvent::HideToParent: place_tab_stop(); break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvane::shared

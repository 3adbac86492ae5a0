#include "shared/empty_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

#include "shared/button.h"
#include "shared/even_label.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {

EmptyState::EmptyState(std::string_view element_id, std::string_view icon, const QString& title,
                       const QString& description, QWidget* parent)
    : QWidget(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  auto* mark = new IconView(icon, "muted.foreground", this);
  mark->set_size_rem(2);
  column->addWidget(mark, 0, Qt::AlignHCenter);
  auto* title_label = new EvenLabel(title, this);
  title_label->setObjectName(QStringLiteral("empty-title"));
  title_label->setAlignment(Qt::AlignHCenter);
  set_text_size(title_label, "heading");
  column->addWidget(title_label);
  if (!description.isEmpty()) {
    auto* text = new EvenLabel(description, this);
    text->setObjectName(QStringLiteral("empty-description"));
    text->setAlignment(Qt::AlignHCenter);
    set_text_size(text, "small");
    set_tone(text, "muted");
    // Centred by stretches rather than by the column's alignment: an aligned item is given
    // the height of the column's full width and then a narrower width, which cuts the
    // wrapped text's last lines.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(text);
    centred->addStretch(1);
    column->addLayout(centred);
  }
  actions_ = new QHBoxLayout;
  column->addSpacing(0);
  actions_gap_ = column->itemAt(column->count() - 1)->spacerItem();
  column->addLayout(actions_);
  column->setAlignment(actions_, Qt::AlignHCenter);
  column->addStretch(1);
  apply_kit_sizes();
}

// The kit's sizes follow the interface font size: taken anew when it changes, the texts wrap
// as in an empty state made at the new size.
void EmptyState::apply_kit_sizes() {
  const auto& style = kit_style();
  set_padding();
  layout()->setSpacing(style.px(0.5));
  actions_->setSpacing(style.px(0.5));
  actions_gap_->changeSize(0, style.px(0.25), QSizePolicy::Minimum, QSizePolicy::Fixed);
  fit_description();
  layout()->invalidate();
  fit_actions();
}

void EmptyState::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) apply_kit_sizes();
}

// A button that took a new size asks its parent to lay out again, after the change above.
bool EmptyState::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    fit_description();
    fit_actions();
  }
  return QWidget::event(event);
}

void EmptyState::keep_description_whole() {
  keep_description_whole_ = true;
  fit_description();
}

// Measured in the description's own font, which its style sets after a change of the font
// size and which then asks for a new layout.
void EmptyState::fit_description() {
  auto* text = findChild<QLabel*>(QStringLiteral("empty-description"));
  if (!text) return;
  const int widest = kit_style().px(24);
  text->setMaximumWidth(widest);
  if (!keep_description_whole_) return;
  text->ensurePolished();
  text->setMinimumWidth(std::min(text->fontMetrics().horizontalAdvance(text->text()) + 2, widest));
}

void EmptyState::set_texts(const QString& title, const QString& description) {
  if (auto* label = findChild<QLabel*>(QStringLiteral("empty-title"))) label->setText(title);
  if (auto* label = findChild<QLabel*>(QStringLiteral("empty-description"))) label->setText(description);
  fit_description();
}

void EmptyState::add_action(Button* button) {
  button->setParent(this);
  button->let_label_shorten();
  actions_->addWidget(button);
  fit_actions();
}

void EmptyState::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit_actions();
}

// A narrow sidebar's empty state gives up its side padding first, down to half a rem, so
// that its texts and buttons keep what room there is.
void EmptyState::set_padding() {
  const auto& style = kit_style();
  const int pad = style.px(1.5);
  // Twelve rem hold a line of help of a few words.
  const int wanted = std::max(widest_action(), style.px(12));
  const int side = std::clamp((width() - wanted) / 2, std::min(style.px(0.5), pad), pad);
  const QMargins margins(side, pad, side, pad);
  if (layout()->contentsMargins() != margins) layout()->setContentsMargins(margins);
}

int EmptyState::widest_action() const {
  int widest = 0;
  for (int i = 0; i < actions_->count(); ++i)
    if (const QWidget* button = actions_->itemAt(i)->widget()) widest = std::max(widest, button->sizeHint().width());
  return widest;
}

// A squeezed row of buttons cuts their labels: in a narrow sidebar the buttons go one under
// another, and where even one alone does not fit, its label ends in "…".
void EmptyState::fit_actions() {
  int row = 0;
  for (int i = 0; i < actions_->count(); ++i) {
    if (QWidget* button = actions_->itemAt(i)->widget())
      row += button->sizeHint().width() + (row ? actions_->spacing() : 0);
  }
  set_padding();
  if (row == 0) return;
  const QMargins margins = layout()->contentsMargins();
  const bool fits = row <= width() - margins.left() - margins.right();
  const auto direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (actions_->direction() != direction) actions_->setDirection(direction);
}

}  // namespace korvane::shared

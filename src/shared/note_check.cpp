/*
 * Stacks a checkbox over its note and passes left clicks on the note to the checkbox.
 */
#include "shared/note_check.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "shared/check.h"
#include "shared/form_grid.h"
#include "shared/kit_style.h"

namespace korvane::shared {

NoteCheckbox::NoteCheckbox(std::string_view element_id, const QString& label, const QString& note, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kit_style().px(0.125));
  check_ = new Checkbox(element_id, label, this);
  column->addWidget(check_);
  note_ = note_label(note, std::string(element_id) + "-note", "xsmall");
  note_->setParent(this);
  // In line with the label, past the box.
  note_->setContentsMargins(kit_style().px(1.5), 0, 0, 0);
  column->addWidget(note_);
}

void NoteCheckbox::mouseReleaseEvent(QMouseEvent* event) {
  // The note's geometry and the event position are both in this widget's coordinates, so they
  // compare directly. A disabled checkbox ignores clicks on its note as well.
  if (event->button() == Qt::LeftButton && check_->isEnabled() && note_->geometry().contains(event->pos()))
    check_->click();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace korvane::shared

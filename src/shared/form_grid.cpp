/*
 * Builds labelled form fields and flows them over a grid of equally stretched columns. FormGrid
 * wraps each control in a FormField and keeps the fields in its own ordered list; relayout()
 * rebuilds the Qt grid from that list, so the list decides the order. Adding a field lays the grid
 * out again, while showing or hiding one needs a call to relayout(). The focus order is separate
 * and changes only through order_tabs().
 */
#include "shared/form_grid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "shared/even_label.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::shared {

FormField::FormField(const QString& label, QWidget* control, int span, QWidget* parent)
    : QWidget(parent), mark_(nullptr), description_(nullptr), control_(control), label_text_(label), span_(span) {
  install_kit();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kit_style().px(0.375));
  auto* head = new QHBoxLayout;
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(kit_style().px(0.25));
  label_ = plain_label({}, this);
  set_text_size(label_, "small");
  label_->setProperty("kitStrong", true);
  head->addWidget(label_);
  mark_ = required_mark(this);
  mark_->hide();
  head->addWidget(mark_);
  // The stretch takes the spare width, so the mark stays right beside the label.
  head->addStretch(1);
  column->addLayout(head);
  if (control) column->addWidget(control);
  show_label();
  if (control) label_->setBuddy(control);
}

void FormField::set_label(const QString& label) {
  label_text_ = label;
  show_label();
}

void FormField::set_required(bool required) {
  required_ = required;
  show_label();
}

void FormField::show_label() {
  set_plain_text(label_, label_text_);
  label_->setVisible(!label_text_.isEmpty());
  // A field without a label shows no mark even when required; required_ is kept, so the mark
  // appears once a label is set.
  mark_->setVisible(required_ && !label_text_.isEmpty());
}

QLabel* required_mark(QWidget* parent) {
  auto* mark = plain_label(QStringLiteral("*"), parent);
  set_text_size(mark, "small");
  mark->setProperty("kitStrong", true);
  set_tone(mark, "danger");
  return mark;
}

// Most fields never describe themselves: the line is made on the first text.
void FormField::set_description(const QString& text, std::string_view element_id) {
  // Once made, the line stays: a later empty text hides it and description() is no longer null.
  if (!description_) {
    if (text.isEmpty()) return;
    description_ = note_label({}, {}, "xsmall");
    description_->setParent(this);
    layout()->addWidget(description_);
  }
  // An empty id leaves the one set earlier in place.
  if (!element_id.empty()) ui::set_element_id(description_, element_id);
  set_plain_text(description_, text);
  description_->setAccessibleName(text);
  description_->setVisible(!text.isEmpty());
}

FormGrid::FormGrid(int columns, QWidget* parent) : QWidget(parent), columns_(columns) {
  install_kit();
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(kit_style().px(0.75));
  grid_->setVerticalSpacing(kit_style().px(0.75));
  for (int c = 0; c < columns; ++c) grid_->setColumnStretch(c, 1);
}

FormField* FormGrid::add_field(const QString& label, QWidget* control, int span) {
  return add_field_before(nullptr, label, control, span);
}

FormField* FormGrid::add_field_before(const FormField* next, const QString& label, QWidget* control, int span) {
  // The span is forced into the grid: with three columns, 5 becomes 3 and 0 becomes 1. The clamp
  // needs columns_ to be at least 1.
  auto* field = new FormField(label, control, std::clamp(span, 1, columns_), this);
  // When `next` is not found, find() gives end() and the field is appended; add_field() relies on
  // this by passing null.
  fields_.insert(std::find(fields_.begin(), fields_.end(), next), field);
  relayout();
  return field;
}

// Empties the grid before filling it again. Deleting an item taken from the layout leaves its
// widget alive as a child of this grid, so the fields can be added anew.
void FormGrid::relayout() {
  while (grid_->count() > 0) delete grid_->takeAt(0);
  int row = 0, column = 0;
  for (FormField* field : fields_) {
    // isHidden() is not true merely because the window has yet to open, so a form built beforehand
    // keeps its places.
    if (field->isHidden()) continue;
    // A field that does not fit in the rest of the row starts the next one, leaving a gap. With
    // three columns and spans 2, 2, 1, the first takes row 0, the second goes to row 1 since 2 + 2
    // > 3, and the third fills the last column of row 1.
    if (column + field->span() > columns_) {
      ++row;
      column = 0;
    }
    grid_->addWidget(field, row, column, 1, field->span(), Qt::AlignTop);
    column += field->span();
  }
}

namespace {

// What can take the focus under `root`, parents before children, children in their order;
// popups of the controls (a select's list) are windows of their own and stay out.
void collect_focusable(QWidget* root, std::vector<QWidget*>& out) {
  for (QObject* child : root->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow()) continue;
    if (w->focusPolicy() != Qt::NoFocus) out.push_back(w);
    collect_focusable(w, out);
  }
}

}  // namespace

void FormGrid::order_tabs() {
  std::vector<QWidget*> chain;
  for (FormField* field : fields_) collect_focusable(field, chain);
  // Links neighbours from front to back, so each call extends the chain the previous one built.
  // Controls of hidden fields are linked too and have their place when shown.
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Notes are read in Japanese and Chinese too, where a paragraph may otherwise end on one letter.
QLabel* note_label(const QString& text, std::string_view element_id, std::string_view size) {
  // Made without a parent: the caller puts it in a layout or sets one, as set_description() does.
  auto* label = new EvenLabel(text);
  if (!element_id.empty()) ui::set_element_id(label, element_id);
  set_text_size(label, size);
  set_tone(label, "muted");
  label->setAccessibleName(text);
  return label;
}

}  // namespace korvane::shared

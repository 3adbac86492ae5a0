/*
 * Builds selectable text widgets for details views, either a label beside its value or a single
 * padded block. Both functions return a widget without a parent, so the caller has to place it in
 * a layout or own it. The kit is installed before its style is read for sizes.
 */
#include "shared/detail_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::shared {

QWidget* render_detail_row(std::string_view element_id, const QString& label, const QString& value) {
  install_kit();
  const auto& style = kit_style();
  auto* row = new QWidget;
  ui::set_element_id(row, element_id);
  row->setAccessibleName(value);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(style.px(0.75), style.px(0.5), style.px(0.75), style.px(0.5));
  line->setSpacing(style.px(0.75));
  auto* label_cell = plain_label(label, row);
  label_cell->setObjectName(QStringLiteral("label-cell"));
  label_cell->setFixedWidth(style.px(9));
  // The width is fixed, so a long label wraps and makes the row taller instead of pushing the
  // value aside.
  label_cell->setWordWrap(true);
  set_text_size(label_cell, "small");
  set_tone(label_cell, "muted");
  line->addWidget(label_cell, 0, Qt::AlignTop);
  auto* value_cell = plain_label(value, row);
  ui::set_element_id(value_cell, "value-cell");
  value_cell->setWordWrap(true);
  value_cell->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  set_text_size(value_cell, "small");
  // Stretch 1 against the label's 0 gives the value all the remaining width; top alignment keeps
  // the first lines level when either cell wraps.
  line->addWidget(value_cell, 1, Qt::AlignTop);
  return row;
}

QFrame* render_text_block(std::string_view element_id, const QString& text) {
  install_kit();
  const auto& style = kit_style();
  auto* block = new QFrame;
  ui::set_element_id(block, element_id);
  set_block(block, "text-block");
  auto* column = new QVBoxLayout(block);
  const int pad = style.px(0.75);
  column->setContentsMargins(pad, pad, pad, pad);
  auto* inner = plain_label(text, block);
  ui::set_element_id(inner, "text");
  inner->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Keeps short text in the top left corner when the block is made larger than its content.
  inner->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  set_text_size(inner, "small");
  column->addWidget(inner);
  return block;
}

}  // namespace korvane::shared

/*
 * Puts an icon and an eliding heading in one row, with the heading's text going through the same
 * setter at construction and later.
 */
#include "shared/panel_title.h"

#include <QHBoxLayout>
#include <QSizePolicy>
#include <string>

#include "shared/elided_label.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {

PanelTitle::PanelTitle(std::string_view element_id, std::string_view icon, const QString& text, QWidget* parent)
    : QWidget(parent) {
  ui::set_element_id(this, element_id);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kit_style().px(0.25));
  row->addWidget(new IconView(icon));
  label_ = new ElidedLabel(std::string(element_id) + "-text", {}, this);
  // Its whole width where there is room, less where there is not.
  label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  set_text_size(label_, "heading");
  row->addWidget(label_);
  // Takes up the spare width, so the heading stays next to its icon in a wide panel.
  row->addStretch(1);
  // The label was made with no text, so this must come after `label_` is set.
  set_text(text);
}

void PanelTitle::set_text(const QString& text) {
  label_->set_full_text(text);
  label_->setText(text);
}

}  // namespace korvane::shared

/*
 * Builds the small widgets the details pages are put together from, and turns a status tone into a
 * tinted badge. A page begins as the empty area from scroll_page; a fresh_column call then swaps
 * in a new inner widget and hands back the layout to fill.
 */
#include "kubernetes/details_parts.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kubernetes/status.h"
#include "shared/kit_style.h"
#include "tool_panel/panel_parts.h"

namespace korvane::kubernetes {

// A status in its tone's colour: the good-state, warning, danger or muted colour.
shared::BadgeVariant badge_variant(std::uint8_t tone) {
  // Tone is a plain integer, so a value outside the three named cases can arrive; it falls to
  // muted.
  switch (tone) {
    case Healthy: return shared::BadgeVariant::tinted("success");
    case Warning: return shared::BadgeVariant::tinted("warning");
    case Error: return shared::BadgeVariant::tinted("danger");
    default: return shared::BadgeVariant::tinted("muted");
  }
}

QScrollArea* scroll_page(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Long values and command lines wrap; nothing hides off to the right.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return scroll;
}

QVBoxLayout* fresh_column(QScrollArea* scroll, double gap_rem) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  const auto& s = shared::kit_style();
  column->setContentsMargins(0, s.px(0.5), s.px(0.25), s.px(0.5));
  column->setSpacing(s.px(gap_rem));
  // takeWidget gives up ownership, so the old page is deleted here; on a first call it returns
  // null and the delete does nothing.
  delete scroll->takeWidget();
  scroll->setWidget(page);
  return column;
}

QLabel* note_label(const QString& text, std::string_view size, QWidget* parent) {
  auto* label = tool_panel::wrapped_text_label("", size, "muted", parent);
  label->setText(text);
  return label;
}

QFrame* row_divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  shared::set_block(line, "separator");
  line->setFixedHeight(1);
  return line;
}

}  // namespace korvane::kubernetes

/*
 * Cards are checkable buttons that paint their own frame and radio mark, while a layout holds the
 * label and any content. The group creates each card as its own child, and that shared parent is
 * what makes Qt's auto-exclusion uncheck the others when one is picked. A pick reaches the group
 * through the card's toggled signal and goes on to the handler with the card's position. The paint
 * code and the layout margins use the same rem values, so the two must change together.
 */
#include "shared/radio_cards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

// The radio mark's side and the gap after it, in rem.
constexpr double kMark = 1.0;
constexpr double kMarkGap = 0.5;

// Reaches the descendants that exist at the time of the call, so a widget's children have to be in
// place before it is passed in.
void pass_clicks(QWidget* widget) {
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  widget->setFocusPolicy(Qt::NoFocus);
  for (auto* child : widget->findChildren<QWidget*>()) {
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    child->setFocusPolicy(Qt::NoFocus);
  }
}

}  // namespace

RadioCard::RadioCard(std::string_view element_id, const QString& label, QWidget* parent) : QAbstractButton(parent) {
  ui::set_element_id(this, element_id);
  setCheckable(true);
  setAutoExclusive(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setAccessibleName(label);
  const auto& style = kit_style();
  column_ = new QVBoxLayout(this);
  const int pad = style.px(0.75);
  // The left margin leaves room for the painted mark. With 16 pixels to a rem it is 12 + 24 = 36,
  // and the mark covers 12 to 28.
  column_->setContentsMargins(pad + style.px(kMark + kMarkGap), pad, pad, pad);
  column_->setSpacing(style.px(0.25));
  auto* text = plain_label(label, this);
  text->setWordWrap(true);
  label_ = text;
  pass_clicks(label_);
  column_->addWidget(label_);
  column_->addStretch(1);
}

void RadioCard::set_content(QWidget* content) {
  pass_clicks(content);
  // Index 1 lies between the label and the stretch, which keeps the content at the top of a tall
  // card.
  column_->insertWidget(1, content);
}

QSize RadioCard::sizeHint() const {
  return layout()->sizeHint();
}

QSize RadioCard::minimumSizeHint() const {
  // Zero width lets a row squeeze its cards; the height still holds the label and content.
  return {0, layout()->minimumSize().height()};
}

void RadioCard::paintEvent(QPaintEvent*) {
  const auto& style = kit_style();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool on = isChecked();
  QColor border = on ? style.color("primary.background") : style.color("border");
  if (hasFocus()) border = style.color("ring", border);
  painter.setPen(QPen(border, hasFocus() ? 2 : 1));
  painter.setBrush(underMouse() && !on ? style.color("muted.background", Qt::transparent) : Qt::transparent);
  painter.drawRoundedRect(frame, style.radius, style.radius);
  // The mark beside the label's first line.
  const int pad = style.px(0.75);
  const int side = style.px(kMark);
  const int line = label_->fontMetrics().height();
  const QRectF mark(pad, pad + (line - side) / 2.0, side, side);
  // An empty mark in the muted text colour, as an empty checkbox: the input edge all but vanished.
  painter.setPen(QPen(on ? style.color("primary.background") : style.color("muted.foreground"), 1));
  painter.setBrush(style.color("background"));
  painter.drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
  if (on) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.color("primary.background"));
    // For a 16 pixel mark the inset is 4.48 on each side, leaving a dot about 7 pixels across.
    const double inset = side * 0.28;
    painter.drawEllipse(mark.adjusted(inset, inset, -inset, -inset));
  }
}

RadioCardGroup::RadioCardGroup(std::string_view element_id, QWidget* parent) : QWidget(parent) {
  ui::set_element_id(this, element_id);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kit_style().px(0.5));
}

RadioCard* RadioCardGroup::add_card(std::string_view element_id, const QString& label) {
  auto* card = new RadioCard(element_id, label, this);
  // Equal shares from a zero basis, whatever each card holds.
  card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  static_cast<QHBoxLayout*>(layout())->addWidget(card, 1);
  const int index = static_cast<int>(cards_.size());
  cards_.push_back(card);
  // Cards are only ever appended, so the captured index stays right. The card being unchecked also
  // emits toggled, and the test of `on` drops that one.
  connect(card, &QAbstractButton::toggled, this, [this, index](bool on) {
    if (on && on_change_) on_change_(index);
  });
  return card;
}

void RadioCardGroup::set_selected(int index) {
  if (index < 0 || index >= static_cast<int>(cards_.size())) return;
  // setChecked() emits toggled before it returns, so the handler is taken out for the call and put
  // back afterwards.
  const auto handler = std::exchange(on_change_, nullptr);
  cards_[static_cast<std::size_t>(index)]->setChecked(true);
  on_change_ = handler;
}

}  // namespace korvane::shared

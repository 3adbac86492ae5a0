#include "shared/empty_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "shared/button.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::shared {

EmptyState::EmptyState(std::string_view element_id, std::string_view icon, const QString& title,
                       const QString& description, QWidget* parent)
    : QWidget(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  const auto& style = kit_style();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(style.px(1.5), style.px(1.5), style.px(1.5), style.px(1.5));
  column->setSpacing(style.px(0.5));
  column->addStretch(1);
  auto* mark = new IconView(icon, "muted.foreground", this);
  mark->set_size_rem(2);
  column->addWidget(mark, 0, Qt::AlignHCenter);
  auto* title_label = plain_label(title, this);
  title_label->setObjectName(QStringLiteral("empty-title"));
  title_label->setAlignment(Qt::AlignHCenter);
  title_label->setWordWrap(true);
  set_text_size(title_label, "heading");
  column->addWidget(title_label);
  if (!description.isEmpty()) {
    auto* text = plain_label(description, this);
    text->setObjectName(QStringLiteral("empty-description"));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    text->setMaximumWidth(style.px(24));
    set_text_size(text, "small");
    set_tone(text, "muted");
    column->addWidget(text, 0, Qt::AlignHCenter);
  }
  actions_ = new QHBoxLayout;
  actions_->setSpacing(style.px(0.5));
  actions_->addStretch(1);
  actions_->addStretch(1);
  column->addSpacing(style.px(0.25));
  column->addLayout(actions_);
  column->addStretch(1);
}

void EmptyState::add_action(Button* button) {
  button->setParent(this);
  actions_->insertWidget(actions_->count() - 1, button);
}

}  // namespace korvane::shared

#include "shared/command_line.h"

#include <QLabel>
#include <QVBoxLayout>

#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::shared {

std::optional<QString> long_text_tooltip(const QString& text) {
  if (text.toUcs4().size() <= 32 && !text.contains(u'\n')) return std::nullopt;
  return text;
}

QString long_text_tooltip_markup(const QString& text, const QString& family) {
  const auto tip = long_text_tooltip(text);
  if (!tip) return {};
  QString face = family.toHtmlEscaped();
  face.remove(u'\'');
  return QStringLiteral("<div style=\"font-family:'%1'; white-space:pre-wrap\">%2</div>")
      .arg(face, tip->toHtmlEscaped());
}

void set_long_text_tooltip(QWidget* widget, const QString& text, const QString& family) {
  widget->setToolTip(long_text_tooltip_markup(text, family));
}

CommandLineTooltip::CommandLineTooltip(const QString& family, const QString& text, QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
  install_kit();
  ui::set_element_id(this, "command-line-tooltip");
  set_block(this, "popover");
  setAttribute(Qt::WA_ShowWithoutActivating);
  const auto& style = kit_style();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(style.px(0.5), style.px(0.375), style.px(0.5), style.px(0.375));
  auto* label = plain_label(text, this);
  label->setObjectName(QStringLiteral("command-line-text"));
  QFont font = label->font();
  font.setFamily(family);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("font-family: \"%1\";").arg(QString(family).remove(u'"')));
  label->setMaximumWidth(style.px(36));
  label->setWordWrap(true);
  set_text_size(label, "small");
  column->addWidget(label);
}

}  // namespace korvane::shared

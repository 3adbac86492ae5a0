#include "shared/plain_text.h"

#include <QLabel>
#include <QTextDocument>

namespace korvane::shared {

QLabel* plain_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  set_plain_text(label, text);
  return label;
}

void set_plain_text(QLabel* label, const QString& text) {
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
}

QString plain_tooltip(const QString& text) {
  if (text.isEmpty()) return {};
  return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

void set_plain_tooltip(QWidget* widget, const QString& text) { widget->setToolTip(plain_tooltip(text)); }

QString escape_mnemonic(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

}  // namespace korvane::shared

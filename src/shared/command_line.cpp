/*
 * Tells long texts from short ones and wraps the long ones in escaped HTML.
 */
#include "shared/command_line.h"

#include <QList>

namespace korvane::shared {

std::optional<QString> long_text_tooltip(const QString& text) {
  // Counts code points, so a surrogate pair is one character.
  if (text.toUcs4().size() <= 32 && !text.contains(u'\n')) return std::nullopt;
  return text;
}

QString long_text_tooltip_markup(const QString& text, const QString& family) {
  const auto tip = long_text_tooltip(text);
  if (!tip) return {};
  QString face = family.toHtmlEscaped();
  // An apostrophe would end the quoted font name.
  face.remove(u'\'');
  return QStringLiteral("<div style=\"font-family:'%1'; white-space:pre-wrap\">%2</div>")
      .arg(face, tip->toHtmlEscaped());
}

}  // namespace korvane::shared

// A server's name laid out beside our own text: wherever its letters go, the text after it
// stays after it, in the order it was written.
#include <gtest/gtest.h>

#include <QFont>
#include <QTextLayout>
#include <algorithm>
#include <vector>

#include "shared/plain_text.h"

namespace korvane::shared {
namespace {

// Where each cursor position of `text` stands when it is laid out left to right.
std::vector<qreal> cursor_xs(const QString& text) {
  QTextLayout layout(text, QFont());
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  std::vector<qreal> xs;
  for (int i = 0; i <= text.size(); ++i) xs.push_back(line.cursorToX(i));
  return xs;
}

TEST(RemoteText, TheTextAfterANameStaysAfterItInItsOrder) {
  const char* names[] = {"plain", "\u05D0\u05D1\u05D2", "evil\u202Egnp.exe", "\u202Bx\u05D0", "\u2067\u05D0 1"};
  const QString suffixes[] = {QStringLiteral(" 101"), QStringLiteral(" (PID 101)")};
  for (const char* name : names)
    for (const auto& suffix : suffixes) {
      const QString shown = remote_text(name);
      const auto xs = cursor_xs(shown + suffix);
      const auto name_end = xs.begin() + shown.size() + 1;
      const qreal rightmost_of_name = *std::max_element(xs.begin(), name_end);
      EXPECT_TRUE(std::is_sorted(name_end - 1, xs.end())) << name << suffix.toStdString();
      EXPECT_LE(rightmost_of_name, *(name_end - 1) + 0.01) << name << suffix.toStdString();
    }
}

TEST(RemoteText, ShowsEscapesAndNoControlOfItsOwn) {
  EXPECT_EQ(remote_text("evil\u202Egnp.exe\n"), QString::fromUtf8("\u2068evil\\u202egnp.exe\\x0a\u2069"));
  EXPECT_TRUE(remote_text("").isEmpty());
}

}  // namespace
}  // namespace korvane::shared

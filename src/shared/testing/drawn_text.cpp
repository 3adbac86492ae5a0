#include "shared/testing/drawn_text.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QRect>

namespace korvane::testsupport {
namespace {

QImage section_image(QHeaderView& header, int section) {
  QApplication::processEvents();
  const QImage all = header.grab().toImage();
  return all.copy(header.sectionViewportPosition(section), 0, header.sectionSize(section), all.height());
}

Qt::Alignment title_alignment(const QHeaderView& header, int section) {
  const QVariant value = header.model()->headerData(section, header.orientation(), Qt::TextAlignmentRole);
  return value.isValid() ? Qt::Alignment(value.toInt()) : header.defaultAlignment();
}

}  // namespace

::testing::AssertionResult title_drawn_whole(QHeaderView& header, int section) {
  constexpr int kExtra = 160;
  const QString title = header.model()->headerData(section, header.orientation()).toString();
  const int width = header.sectionSize(section);
  const QImage as_is = section_image(header, section);
  header.resizeSection(section, width + kExtra);
  const bool in_view = header.sectionViewportPosition(section) + width + kExtra <= header.width();
  const QImage roomy = section_image(header, section);
  header.resizeSection(section, width);
  QApplication::processEvents();
  if (!in_view) return ::testing::AssertionFailure() << "the widened section runs out of the header";
  const Qt::Alignment align = title_alignment(header, section);
  const int shift = align & Qt::AlignRight ? kExtra : align & Qt::AlignHCenter ? kExtra / 2 : 0;
  // The two outermost columns on each side hold the section's edges, which move with it.
  for (int x = 2; x < width - 2; ++x)
    for (int y = 0; y < as_is.height(); ++y)
      if (as_is.pixel(x, y) != roomy.pixel(x + shift, y))
        return ::testing::AssertionFailure() << '"' << title.toStdString() << "\" is drawn otherwise in " << width
                                             << " px than with room, at x " << x;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult label_text_fits(const QLabel& label) {
  const int m = label.margin();
  const QRect room = label.contentsRect().adjusted(m, m, -m, -m);
  const int flags = int(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
  const QRect needed = QFontMetrics(label.font()).boundingRect(room, flags, label.text());
  if (room.contains(needed)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << '"' << label.text().toStdString() << "\" needs " << needed.width() << "x"
                                       << needed.height() << " at " << needed.x() << "," << needed.y()
                                       << ", the label has " << room.width() << "x" << room.height() << " at "
                                       << room.x() << "," << room.y();
}

}  // namespace korvane::testsupport

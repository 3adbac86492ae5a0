/*
 * Finds out what a widget really drew in two ways. One renders it onto a paint device whose engine
 * keeps only the text runs and their boxes, which `drawn_texts` hands to the section, line and
 * label checks. The other grabs the widget as it stands and again 160 px wider, then compares
 * pixels. `label_text_fits` does neither and measures with the label's font. The comparisons
 * resize what they are given and put the size back before they judge, and pending events are run
 * first so that layouts have settled.
 */
#include "shared/testing/drawn_text.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPixmap>
#include <QPoint>
#include <QRegularExpression>
#include <QRect>
#include <QSignalBlocker>
#include <QSize>
#include <QStringList>
#include <QTransform>
#include <algorithm>
#include <utility>
#include <vector>

namespace korvane::testsupport {
namespace {

QImage section_image(QHeaderView& header, int section) {
  QApplication::processEvents();
  const QImage all = header.grab().toImage();
  return all.copy(header.sectionViewportPosition(section), 0, header.sectionSize(section), all.height());
}

// An alignment set by the model for this section wins; the header's default stands in when the
// model gives none.
Qt::Alignment title_alignment(const QHeaderView& header, int section) {
  const QVariant value = header.model()->headerData(section, header.orientation(), Qt::TextAlignmentRole);
  return value.isValid() ? Qt::Alignment(value.toInt()) : header.defaultAlignment();
}

// Keeps the texts drawn on it and nothing else.
class TextEngine : public QPaintEngine {
 public:
  // Claiming every feature keeps QPainter from emulating parts itself, so text arrives with its
  // transform kept apart and `updateState` has to follow it.
  TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& changed) override {
    if (changed.state() & QPaintEngine::DirtyTransform) transform_ = changed.transform();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  // The engine's own drawPolygon of each kind calls the other's: a widget that draws a
  // polygon (a select's chevron) would never return.
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    // `at` is the left end of the baseline, so the box starts one ascent higher: a baseline at y
    // 20 with ascent 12 and descent 4 gives a box from y 8 to 24.
    const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    // A zero-width space marks where a line may break and shows nothing.
    QString text = item.text();
    text.remove(QChar(0x200B));
    // The item's position is local to the painter; the transform in force carries the box to the
    // device's coordinates. A run left empty above is still recorded.
    texts.push_back({text, transform_.mapRect(box)});
  }
  Type type() const override { return QPaintEngine::User; }
  std::vector<DrawnText> texts;

 private:
  QTransform transform_;
};

// A surface of the widget's size and resolution, so that its fonts measure as on screen.
class TextDevice : public QPaintDevice {
 public:
  // Keeps a reference, so the widget must outlive the device.
  explicit TextDevice(const QWidget& widget) : widget_(widget) {}
  QPaintEngine* paintEngine() const override { return &engine; }
  // Mutable because `paintEngine` is const and yet must hand out an engine that can be written to.
  mutable TextEngine engine;

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return widget_.width();
      case PdmHeight: return widget_.height();
      case PdmDpiX:
      case PdmPhysicalDpiX: return widget_.logicalDpiX();
      case PdmDpiY:
      case PdmPhysicalDpiY: return widget_.logicalDpiY();
      case PdmWidthMM: return widget_.widthMM();
      case PdmHeightMM: return widget_.heightMM();
      case PdmNumColors: return 0xffffff;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      // The ratio in Qt's fixed-point form. It must agree with the plain ratio of 1 above, so that
      // boxes come out in the widget's logical pixels.
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  const QWidget& widget_;
};

}  // namespace

std::vector<DrawnText> drawn_texts(QWidget& widget) {
  QApplication::processEvents();
  TextDevice device(widget);
  widget.render(&device);
  // The engine dies with the device, so its list is moved out.
  return std::move(device.engine.texts);
}

QString drawn_in_section(QHeaderView& header, int section) {
  const int left = header.sectionViewportPosition(section);
  const int right = left + header.sectionSize(section);
  QString drawn;
  // A run belongs to the section that holds its centre. The range is half open: with sections at 0
  // to 100 and 100 to 200, a centre at x 100 counts for the second alone.
  for (const auto& t : drawn_texts(header))
    if (t.box.center().x() >= left && t.box.center().x() < right) drawn += t.text;
  return drawn;
}

QStringList drawn_lines(QWidget& widget) {
  std::vector<std::pair<QRectF, QString>> lines;
  for (const auto& drawn : drawn_texts(widget)) {
    // A line keeps the box of its first run. After a run at y 10 to 26, one at 12 to 30 has its
    // centre at 21 and joins; one at 28 to 44 has it at 36 and starts a new line. Joined texts
    // follow drawing order, not x.
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
      return drawn.box.center().y() >= l.first.top() && drawn.box.center().y() <= l.first.bottom();
    });
    if (line == lines.end())
      lines.emplace_back(drawn.box, drawn.text);
    else
      line->second += drawn.text;
  }
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first.top() < b.first.top(); });
  QStringList out;
  for (const auto& line : lines) out << line.second;
  return out;
}

::testing::AssertionResult label_drawn_whole_inside(QLabel& label, const QWidget& within) {
  const QRect placed(label.mapTo(&within, QPoint(0, 0)), label.size());
  if (!within.rect().contains(placed))
    return ::testing::AssertionFailure() << "the label stands at " << placed.x() << "," << placed.y() << " "
                                         << placed.width() << "x" << placed.height() << ", past its " << within.width()
                                         << "x" << within.height() << " holder";
  // Wrapping can leave out the blanks where a line breaks, so blanks are dropped from both texts
  // before they are compared.
  const auto without_blanks = [](QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
  };
  QString drawn;
  // Run boxes have fractional edges, so half a pixel over is allowed: in a label 100 px wide, a
  // run may end at 100.4 but not at 100.6.
  const QRectF room = QRectF(label.rect()).adjusted(-0.5, -0.5, 0.5, 0.5);
  for (const DrawnText& t : drawn_texts(label)) {
    if (!room.contains(t.box))
      return ::testing::AssertionFailure()
             << '"' << t.text.toStdString() << "\" is drawn from x " << t.box.left() << " to " << t.box.right()
             << ", past the label's " << label.width() << " px";
    drawn += t.text;
  }
  if (without_blanks(drawn) != without_blanks(label.text()))
    return ::testing::AssertionFailure() << "drawn \"" << drawn.toStdString() << "\" for \""
                                         << label.text().toStdString() << '"';
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult title_drawn_whole(QHeaderView& header, int section) {
  constexpr int kExtra = 160;
  const QString title = header.model()->headerData(section, header.orientation()).toString();
  const int width = header.sectionSize(section);
  const QImage as_is = section_image(header, section);
  header.resizeSection(section, width + kExtra);
  const bool in_view = header.sectionViewportPosition(section) + width + kExtra <= header.width();
  const QImage roomy = section_image(header, section);
  // The width goes back before any result is returned, so a failure leaves the header as it was
  // too.
  header.resizeSection(section, width);
  QApplication::processEvents();
  if (!in_view) return ::testing::AssertionFailure() << "the widened section runs out of the header";
  const Qt::Alignment align = title_alignment(header, section);
  // Widening moves a right-aligned title by all 160 px, a centred one by 80 and a left-aligned one
  // not at all. Column 10 is thus compared with column 170, 90 or 10.
  const int shift = align & Qt::AlignRight ? kExtra : align & Qt::AlignHCenter ? kExtra / 2 : 0;
  // The two outermost columns on each side hold the section's edges, which move with it.
  for (int x = 2; x < width - 2; ++x)
    for (int y = 0; y < as_is.height(); ++y)
      if (as_is.pixel(x, y) != roomy.pixel(x + shift, y))
        return ::testing::AssertionFailure() << '"' << title.toStdString() << "\" is drawn otherwise in " << width
                                             << " px than with room, at x " << x;
  return ::testing::AssertionSuccess();
}

int least_width_drawn_whole(QHeaderView& header, int section) {
  const Qt::TextElideMode elide = header.textElideMode();
  const QHeaderView::ResizeMode mode = header.sectionResizeMode(section);
  const bool stretches = header.stretchLastSection();
  std::vector<int> sizes;
  std::vector<int> hidden;
  for (int c = 0; c < header.count(); ++c) {
    sizes.push_back(header.sectionSize(c));
    // Only sections now showing are listed, so one that was already hidden stays hidden at the
    // end.
    if (c != section && !header.isSectionHidden(c)) hidden.push_back(c);
  }
  // Keeps code connected to the header from reacting to the trial sizes.
  const QSignalBlocker quiet(header);
  for (int c : hidden) header.hideSection(c);
  header.setTextElideMode(Qt::ElideNone);
  // With the others hidden this section is the last one showing, and stretching or an automatic
  // resize mode would override the trial widths.
  header.setStretchLastSection(false);
  header.setSectionResizeMode(section, QHeaderView::Fixed);
  // Below 5 px no pixel of a title is compared.
  int low = 5;
  // `title_drawn_whole` needs 160 px more than the width it tries. In a header of 500 px the
  // search starts at 339 and tries 338 at most; a result of 339 means that no width tried passed.
  int high = std::max(header.width() - 161, low);
  while (low < high) {
    // Halving relies on a title that is whole at one width being whole at any greater one. From 5
    // and 339 it tries 172; a pass makes that the upper end, a failure makes 173 the lower.
    const int mid = (low + high) / 2;
    header.resizeSection(section, mid);
    if (title_drawn_whole(header, section))
      high = mid;
    else
      low = mid + 1;
  }
  header.setTextElideMode(elide);
  for (int c : hidden) header.showSection(c);
  header.setSectionResizeMode(section, mode);
  header.setStretchLastSection(stretches);
  // Sizes come last, as the modes and stretching restored above can change them.
  for (int c = 0; c < header.count(); ++c) header.resizeSection(c, sizes[std::size_t(c)]);
  QApplication::processEvents();
  return low;
}

::testing::AssertionResult text_drawn_whole(QWidget& widget, int right_room) {
  constexpr int kExtra = 160;
  QApplication::processEvents();
  const QSize size = widget.size();
  // A widget squeezed to nothing draws nothing, which no comparison below would see.
  if (size.width() <= right_room + 2 || size.height() <= 0)
    return ::testing::AssertionFailure() << "no room to draw in: " << size.width() << "x" << size.height() << " px";
  const QImage as_is = widget.grab().toImage();
  widget.resize(size.width() + kExtra, size.height());
  const QImage roomy = widget.grab().toImage();
  widget.resize(size);
  QApplication::processEvents();
  const int end = size.width() - right_room;
  // The widened grab's last column before its own right room serves as the background, row by row.
  // At 100 px with `right_room` 20, columns 2 to 79 must match in both grabs, and columns 80 to
  // 238 of the wide one must equal column 239.
  const int blank = roomy.width() - right_room - 1;
  // The two outermost columns on the left hold the widget's edge.
  for (int y = 0; y < as_is.height(); ++y) {
    for (int x = 2; x < end; ++x)
      if (as_is.pixel(x, y) != roomy.pixel(x, y))
        return ::testing::AssertionFailure()
               << "drawn otherwise in " << size.width() << " px than with room, at x " << x;
    for (int x = std::max(end, 2); x < blank; ++x)
      if (roomy.pixel(x, y) != roomy.pixel(blank, y))
        return ::testing::AssertionFailure()
               << "the text runs on past x " << end << " in " << size.width() << " px, to x " << x << " at least";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult label_text_fits(const QLabel& label) {
  const int m = label.margin();
  const QRect room = label.contentsRect().adjusted(m, m, -m, -m);
  const int flags = int(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
  // The text is laid out against the room but the result may exceed it: two wrapped lines of 16 px
  // need 32 and fail in a room 20 px high. Overflow to the left, from right or centre alignment,
  // is caught as well.
  const QRect needed = QFontMetrics(label.font()).boundingRect(room, flags, label.text());
  if (room.contains(needed)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << '"' << label.text().toStdString() << "\" needs " << needed.width() << "x"
                                       << needed.height() << " at " << needed.x() << "," << needed.y()
                                       << ", the label has " << room.width() << "x" << room.height() << " at "
                                       << room.x() << "," << room.y();
}

}  // namespace korvane::testsupport

// Frame time of the terminal grid drawn offscreen: a 200 x 60 grid of coloured text whose
// every row changes each frame, and a frame in which one row changed, each also over a
// background picture; a row's cached picture after one of its cells changed, drawn anew whole
// (0) or where the cell changed (1); and the snapshot a typed key's echo takes of a full
// 200 x 60 screen.
#include "terminal/qt/background_picture.h"
#include "terminal/qt/grid_painter.h"
#include "terminal/visible_rows.h"
#include "vt/processor.h"
#include "app/assets/asset_source.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdlib>

using namespace korvane;
using namespace korvane::terminal;

namespace {

constexpr std::uint32_t kColumns = 200, kRows = 60;

VisibleContent make_content(int frame) {
  VisibleContent c;
  c.columns = kColumns;
  c.rows = kRows;
  c.cells.resize(kColumns * kRows);
  for (std::uint32_t r = 0; r < kRows; ++r)
    for (std::uint32_t col = 0; col < kColumns; ++col) {
      auto& cell = c.cells[r * kColumns + col];
      const int v = int(r * 7 + col * 3) + frame;
      cell.text = std::string(1, char('!' + v % 90));
      cell.fg = vt::Color::indexed(std::uint8_t(1 + (v / 5) % 14));
      cell.bg = (v / 11) % 4 == 0 ? vt::Color::indexed(std::uint8_t(16 + v % 200)) : vt::Color::default_bg();
      if (v % 13 == 0) cell.flags |= vt::flags::kBold;
    }
  c.cursor_row = 0;
  return c;
}

// With a picture, the frame starts from it as the view's paint does; the rows leave it clear.
void paint_frame(GridPainter& painter, const VisibleContent& content, QImage& target, const QImage* picture = nullptr) {
  QPainter p(&target);
  if (picture) p.drawImage(QPointF(0, 0), *picture);
  const auto& m = painter.metrics();
  for (std::uint32_t r = 0; r < content.rows; ++r)
    p.drawImage(QPointF(0, r * m.line_height), painter.cached_row(content, r, std::nullopt));
  painter.paint_cursor(p, QPointF(0, 0), content, {});
}

GridPainter make_painter(bool over_picture) {
  GridPainter gp;
  gp.set_metrics(measure_terminal_font({}, "DejaVu Sans Mono", 1.0), 1.0);
  GridColors colors;
  colors.theme = settings::TERMINAL_THEMES[settings::kDefaultDarkTheme];
  colors.background_image = over_picture;
  gp.set_colors(colors);
  return gp;
}

GridPainter& painter() {
  static GridPainter painter = make_painter(false);
  return painter;
}

// A photograph's size and detail: a 3000 x 2000 gradient under a fine pattern, as a JPEG.
struct Picture {
  QTemporaryDir dir;
  std::string path;
  GridPainter painter = make_painter(true);
  BackgroundPicture background;

  Picture() {
    QImage photo(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
      for (int x = 0; x < photo.width(); ++x)
        photo.setPixel(x, y, qRgb(x * 255 / 3000, y * 255 / 2000, (x * 7 + y * 13) % 256));
    path = (dir.path() + "/photo.jpg").toStdString();
    photo.save(QString::fromStdString(path), "JPG", 90);
  }
  // The view's look for a frame of `target`'s size.
  const QImage& composed(const QImage& target) {
    return background.picture({path, 0.3f, QColor(0x1e, 0x1e, 0x1e), target.size(), 1.0});
  }
};

Picture& picture() {
  static Picture picture;
  return picture;
}

void BM_FullGridChanges(benchmark::State& state) {
  auto& gp = painter();
  const auto& m = gp.metrics();
  QImage target(int(kColumns * m.cell_width), int(kRows * m.line_height), QImage::Format_ARGB32_Premultiplied);
  std::vector<VisibleContent> frames = {make_content(0), make_content(1)};
  int i = 0;
  for (auto _ : state) {
    paint_frame(gp, frames[i++ & 1], target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_FullGridChanges)->Unit(benchmark::kMillisecond);

void BM_FullGridChangesOverAPicture(benchmark::State& state) {
  auto& pic = picture();
  const auto& m = pic.painter.metrics();
  QImage target(int(kColumns * m.cell_width), int(kRows * m.line_height), QImage::Format_ARGB32_Premultiplied);
  std::vector<VisibleContent> frames = {make_content(0), make_content(1)};
  int i = 0;
  for (auto _ : state) {
    paint_frame(pic.painter, frames[i++ & 1], target, &pic.composed(target));
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_FullGridChangesOverAPicture)->Unit(benchmark::kMillisecond);

void BM_OneRowChanges(benchmark::State& state) {
  auto& gp = painter();
  const auto& m = gp.metrics();
  QImage target(int(kColumns * m.cell_width), int(kRows * m.line_height), QImage::Format_ARGB32_Premultiplied);
  VisibleContent a = make_content(0), b = a;
  b.cells[30 * kColumns].text = "#";
  paint_frame(gp, a, target);
  int i = 0;
  for (auto _ : state) {
    paint_frame(gp, (i++ & 1) ? b : a, target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_OneRowChanges)->Unit(benchmark::kMillisecond);

void BM_OneRowChangesOverAPicture(benchmark::State& state) {
  auto& pic = picture();
  const auto& m = pic.painter.metrics();
  QImage target(int(kColumns * m.cell_width), int(kRows * m.line_height), QImage::Format_ARGB32_Premultiplied);
  VisibleContent a = make_content(0), b = a;
  b.cells[30 * kColumns].text = "#";
  paint_frame(pic.painter, a, target, &pic.composed(target));
  int i = 0;
  for (auto _ : state) {
    paint_frame(pic.painter, (i++ & 1) ? b : a, target, &pic.composed(target));
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_OneRowChangesOverAPicture)->Unit(benchmark::kMillisecond);

// A typed key's echo: one cell of a 200-column row changes, back and forth.
void BM_OneCellOfARowRedrawn(benchmark::State& state) {
  GridPainter gp = make_painter(false);
  constexpr std::uint32_t kRow = 30, kColumn = 100;
  VisibleContent a = make_content(0), b = a;
  b.cells[kRow * kColumns + kColumn].text = "#";
  const std::uint64_t key_a = gp.row_key(a, kRow, std::nullopt), key_b = gp.row_key(b, kRow, std::nullopt);
  const bool told = state.range(0) != 0;
  gp.cached_row(a, kRow, std::nullopt);
  int i = 0;
  for (auto _ : state) {
    const bool to_b = (i++ & 1) == 0;
    const RowChange change = !told  ? RowChange{}
                             : to_b ? RowChange{key_a, key_b, {kColumn, kColumn}}
                                    : RowChange{key_b, key_a, {kColumn, kColumn}};
    const QImage& image = gp.cached_row(to_b ? b : a, kRow, std::nullopt, change);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_OneCellOfARowRedrawn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A screen full of a prompt's kind of text (with a colon, no link), one character typed and
// erased per snapshot, each snapshot lent the last one's rows.
void BM_SnapshotAfterAKey(benchmark::State& state) {
  vt::Terminal term(vt::Config{}, int(kColumns), int(kRows));
  vt::Processor processor;
  for (std::uint32_t r = 0; r < kRows; ++r) {
    std::string line = "user@host:~/src$ ";
    while (line.size() < kColumns - 1) line += char('a' + line.size() % 26);
    processor.feed(term, line + (r + 1 < kRows ? "\r\n" : "\r"));
  }
  const LinkSearch links;
  VisibleContent kept = snapshot_visible_rows(term, nullptr, links, nullptr);
  int i = 0;
  for (auto _ : state) {
    processor.feed(term, (i++ & 1) ? "\b \b" : "x");
    kept = snapshot_visible_rows(term, nullptr, links, nullptr, std::move(kept));
    benchmark::DoNotOptimize(kept.cells.data());
  }
}
BENCHMARK(BM_SnapshotAfterAKey)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}

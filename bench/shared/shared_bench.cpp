// A table of 100,000 rows: built, shown and scrolled from top to bottom a page at a time,
// each page painted, once as the kit's table over a model that stores nothing per row and
// once as a plain QTableWidget filled item by item.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <cstdio>
#include <functional>

#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "shared/item_views.h"
#include "app/assets/asset_source.h"

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 3;

QString cell(int row, int column) {
  switch (column) {
    case 0: return QString::number(1000 + row);
    case 1: return row % 7 == 0 ? QStringLiteral("root") : QStringLiteral("deploy");
    default: return QStringLiteral("/usr/bin/worker --shard=%1").arg(row % 64);
  }
}

struct Times {
  double build_ms = 0;
  double scroll_ms = 0;
  int pages = 0;
};

// Scrolls a page at a time and paints each page before the next.
Times run(const std::function<QTableView*()>& make) {
  Times t;
  QElapsedTimer clock;
  clock.start();
  QTableView* view = make();
  view->resize(900, 640);
  view->show();
  QApplication::processEvents();
  view->viewport()->repaint();
  t.build_ms = double(clock.nsecsElapsed()) / 1e6;
  QScrollBar* bar = view->verticalScrollBar();
  clock.restart();
  for (int v = 0;; v += bar->pageStep()) {
    bar->setValue(std::min(v, bar->maximum()));
    view->viewport()->repaint();
    ++t.pages;
    if (bar->value() == bar->maximum()) break;
  }
  t.scroll_ms = double(clock.nsecsElapsed()) / 1e6;
  delete view;
  return t;
}

void print(const char* name, const Times& t) {
  std::printf("%-34s build+show %9.1f ms   scroll %9.1f ms   %5d pages   %7.3f ms/page\n", name, t.build_ms,
              t.scroll_ms, t.pages, t.scroll_ms / t.pages);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  korvane::shared::ThemeKit kit;
  korvane::shared::apply_kit_to_qt(kit);
  const Times kit_table = run([] {
    auto* table = new korvane::shared::DataTable("bench-table");
    auto* model = new korvane::shared::RowsModel(
        {QStringLiteral("PID"), QStringLiteral("User"), QStringLiteral("Command")}, kRows, cell, table);
    table->setModel(model);
    return table;
  });
  const Times plain = run([] {
    auto* table = new QTableWidget(kRows, kColumns);
    table->setHorizontalHeaderLabels({QStringLiteral("PID"), QStringLiteral("User"), QStringLiteral("Command")});
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) table->setItem(r, c, new QTableWidgetItem(cell(r, c)));
    return table;
  });
  std::printf("100,000 rows x 3 columns, 900x640 view, kit theme applied\n");
  print("kit DataTable + RowsModel", kit_table);
  print("QTableWidget, item by item", plain);
  return 0;
}

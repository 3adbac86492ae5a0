#include "shared/file_chooser.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>
#include <string>
#include <utility>

#include "i18n/i18n.h"

namespace korvane::shared {
namespace {

// The detail list opens with its size, type and date columns as wide as the widest text they
// show, heading included, in English and in Japanese (whose texts the chooser's own widths
// cut), and the name column takes the rest of the list.
TEST(FileChooser, EveryColumnHoldsItsWidestCell) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a folder")));
  for (const auto& [name, size] : {std::pair{"notes.txt", 381}, std::pair{"archive.tar.gz", 123456789}}) {
    QFile file(dir.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
  }
  for (const char* locale : {"en", "ja"}) {
    SCOPED_TRACE(locale);
    i18n::set_locale(locale);
    std::unique_ptr<QFileDialog> chooser(new_file_chooser(nullptr, QStringLiteral("Choose")));
    chooser->setViewMode(QFileDialog::Detail);
    chooser->setDirectory(dir.path());
    chooser->resize(900, 500);
    chooser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser.get()));
    auto* list = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* model = list->model();
    // The listing, then the sizes, types and dates, come in the background.
    const auto loaded = [&] {
      const QModelIndex root = list->rootIndex();
      if (model->rowCount(root) != 3) return false;
      for (int row = 0; row < 3; ++row)
        for (int column = 2; column < 4; ++column)
          if (model->index(row, column, root).data().toString().isEmpty()) return false;
      return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(loaded, 10000));
    QTest::qWait(50);
    QHeaderView* header = list->header();
    const QFontMetrics cells(list->font()), headings(header->font());
    const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    for (int column = 1; column < 4; ++column) {
      const int drawn = header->sectionSize(column);
      const QString heading = model->headerData(column, Qt::Horizontal).toString();
      EXPECT_GE(drawn, headings.horizontalAdvance(heading) + margin) << heading.toStdString();
      for (int row = 0; row < 3; ++row) {
        const QString text = model->index(row, column, list->rootIndex()).data().toString();
        EXPECT_GE(drawn, cells.horizontalAdvance(text) + margin) << text.toStdString() << " is cut";
      }
    }
    int all = 0;
    for (int column = 0; column < header->count(); ++column)
      if (!header->isSectionHidden(column)) all += header->sectionSize(column);
    EXPECT_EQ(all, list->viewport()->width()) << "the name column takes the rest";
    EXPECT_GT(header->sectionSize(0), header->sectionSize(1));
  }
  i18n::set_locale("en");
}

}  // namespace
}  // namespace korvane::shared

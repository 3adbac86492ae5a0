// The explorer's dialogs as drawn: a long name in a title, and a refused destination.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QWidget>
#include <string>
#include <vector>

#include "explorer/qt/file_dialogs.h"
#include "explorer/qt/transfer_dialog.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/elided_label.h"
#include "shared/input.h"
#include "shared/testing/dialog_title.h"
#include "shared/testing/drawn_text.h"
#include "shared/testing/notices.h"
#include "ui/element_id.h"

namespace korvane::explorer::qt {
namespace {

class ExplorerDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    window.setGeometry(QApplication::primaryScreen()->availableGeometry());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  QWidget window;
};

// Rename and Delete of an entry with a long name cut the name in their title with "…", its
// end (the extension) still drawn, inside a dialog that stays on the screen; the whole title
// is the cut line's tooltip, and Rename's field holds the whole name.
TEST_F(ExplorerDialogs, ALongNameIsCutInTheTitleWithAnEllipsis) {
  const std::string name = "report-" + std::string(180, 'q') + "-final.tar.gz";
  const QString whole_name = QString::fromStdString(name);
  for (const bool rename : {true, false}) {
    SCOPED_TRACE(rename ? "rename" : "delete");
    QPointer<shared::Dialog> d = rename ? open_name_dialog(&window, {.is_file = true, .current = name}, {}, {})
                                        : open_delete_dialog(&window, true, {name}, {}, std::nullopt);
    ASSERT_TRUE(d);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    QApplication::processEvents();
    const auto title = shared::testing::drawn_title(d);
    EXPECT_EQ(title.whole, rename ? QString::fromUtf8("Rename “") + whole_name + QString::fromUtf8("”")
                                  : QString::fromUtf8("Delete “") + whole_name + QString::fromUtf8("”?"));
    EXPECT_TRUE(title.inside);
    EXPECT_TRUE(title.shown.contains(QChar(0x2026))) << title.shown.toStdString();
    EXPECT_TRUE(title.shown.contains(QStringLiteral("final.tar.gz"))) << title.shown.toStdString();
    if (rename) {
      EXPECT_EQ(ui::find_element<shared::TextInput>(d, "entry-name")->text(), whole_name);
    }
    delete d.data();
  }
}

// The whole title of a name far longer than the screen is wide, a word with no space to
// break at, shows in the cut title's tooltip inside the screen: the name breaks over lines,
// whole and unchanged, in Rename and Delete alike.
TEST_F(ExplorerDialogs, ALongTitlesTipBreaksInsideTheScreen) {
  const std::string name = "archive-" + std::string(300, 'W') + ".tar.gz";
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  for (const bool rename : {true, false}) {
    SCOPED_TRACE(rename ? "rename" : "delete");
    QPointer<shared::Dialog> d = rename ? open_name_dialog(&window, {.is_file = true, .current = name}, {}, {})
                                        : open_delete_dialog(&window, true, {name}, {}, std::nullopt);
    ASSERT_TRUE(d);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    QApplication::processEvents();
    auto* title = dynamic_cast<shared::ElidedLabel*>(ui::find_element<QLabel>(d, "dialog-title"));
    ASSERT_TRUE(title);
    const QPoint on_title = title->rect().center();
    QHelpEvent help(QEvent::ToolTip, on_title, title->mapToGlobal(on_title));
    QApplication::sendEvent(title, &help);
    QLabel* tip = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->inherits("QTipLabel") && top->isVisible()) tip = qobject_cast<QLabel*>(top);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), title->full_text());
    ASSERT_GT(tip->fontMetrics().horizontalAdvance(title->full_text()), screen.width());
    const QRect shown = tip->frameGeometry();
    EXPECT_TRUE(screen.contains(shown)) << "the tip at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                        << shown.height() << " on a screen " << screen.width() << " wide";
    EXPECT_GT(shown.height(), 2 * tip->fontMetrics().lineSpacing()) << "the name breaks over lines";
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 20000));
    delete d.data();
  }
}

// Download's list of what goes cuts a long name in its middle with "…", its extension still
// drawn inside the list; the label keeps the whole name for its tooltip.
TEST_F(ExplorerDialogs, ALongSourceNameIsCutWithAnEllipsis) {
  const std::string name = "quarterly-" + std::string(200, 'q') + "-report.pdf";
  TransferDialogSetup setup;
  setup.kind = TransferKind::Download;
  setup.sources = {"/srv/" + name, "/srv/b.txt"};
  setup.rows = {{"/srv/" + name, "/srv", name, false}, {"/srv/b.txt", "/srv", "b.txt", false}};
  setup.proposed = "relative/place";
  setup.endpoint = "me@web.lan:22";
  QPointer<shared::Dialog> d = open_transfer_dialog(&window, setup, {});
  ASSERT_TRUE(d);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  QApplication::processEvents();
  auto* list = ui::find_element<QWidget>(d, "download-source-list");
  auto* row = ui::find_element<QWidget>(d, "source:/srv/" + name);
  ASSERT_TRUE(list && row);
  QString drawn;
  QRectF box;
  for (const auto& text : testsupport::drawn_texts(*row))
    if (text.text.contains(QStringLiteral("quarterly"))) {
      drawn = text.text;
      box = text.box;
    }
  EXPECT_TRUE(drawn.contains(QChar(0x2026))) << drawn.toStdString();
  EXPECT_TRUE(drawn.endsWith(QStringLiteral("-report.pdf"))) << drawn.toStdString();
  const QRectF in_list(row->mapTo(list, box.topLeft().toPoint()), box.size());
  EXPECT_TRUE(QRectF(list->rect()).contains(in_list)) << "the name drawn past the list's edge";
  shared::ElidedLabel* label = nullptr;
  for (QLabel* each : row->findChildren<QLabel*>())
    if (auto* cut = dynamic_cast<shared::ElidedLabel*>(each)) label = cut;
  ASSERT_TRUE(label) << "the name is drawn by a label that cuts it";
  EXPECT_EQ(label->full_text(), QString::fromStdString(name));
  delete d.data();
}

// A destination refused in Upload or Download shows its reason under the field; the list of
// what goes keeps its size and place, and the reason is drawn whole with the footer on the
// screen.
TEST_F(ExplorerDialogs, ARefusedDestinationLeavesTheSourceListAsItWas) {
  for (const TransferKind kind : {TransferKind::Upload, TransferKind::Download}) {
    const bool up = kind == TransferKind::Upload;
    SCOPED_TRACE(up ? "upload" : "download");
    TransferDialogSetup setup;
    setup.kind = kind;
    for (const char* file : {"a.txt", "b.txt", "c.txt"}) {
      setup.sources.push_back(std::string("/srv/") + file);
      setup.rows.push_back({std::string("/srv/") + file, "/srv", file, false});
    }
    setup.proposed = up ? "" : "relative/place";
    setup.endpoint = "me@web.lan:22";
    QPointer<shared::Dialog> d = open_transfer_dialog(&window, setup, {});
    ASSERT_TRUE(d);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    QApplication::processEvents();
    auto* list = ui::find_element<QWidget>(d, up ? "upload-source-list" : "download-source-list");
    ASSERT_TRUE(list);
    const QRect was = shared::testing::on_screen(list);
    auto* confirm = ui::find_element<QWidget>(d, up ? "upload-confirm" : "download-confirm");
    ASSERT_TRUE(confirm);
    const QRect pressed = shared::testing::on_screen(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    auto* error = ui::find_element<QLabel>(d, up ? "upload-form-error" : "download-form-error");
    ASSERT_TRUE(error);
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 20000));
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
    EXPECT_EQ(shared::testing::on_screen(list).size(), was.size())
        << "the list drawn " << shared::testing::on_screen(list).height() << " px high, was " << was.height();
    EXPECT_EQ(shared::testing::on_screen(confirm), pressed) << "the button pressed stays under the pointer";
    EXPECT_TRUE(testsupport::label_drawn_whole_inside(*error, *d));
    EXPECT_TRUE(shared::testing::on_the_screen(d->footer()));
    delete d.data();
  }
}

// A failed item's path, and a reason quoting it, may hold one word wider than the dialog:
// each breaks where its line ends, and is drawn whole inside the dialog.
TEST_F(ExplorerDialogs, AFailedItemsLongPathAndReasonAreDrawnWhole) {
  const std::string path = "/nonexistent/" + std::string(120, 'x');
  QuestionSetup setup;
  setup.item = path;
  setup.cause = "open " + path + ": No such file or directory";
  setup.direction = TransferKind::Download;
  QPointer<shared::Dialog> d = open_question_dialog(&window, setup, {});
  ASSERT_TRUE(d);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
  for (const char* id : {"transfer-question-item", "transfer-question-cause"}) {
    auto* label = ui::find_element<QLabel>(d, id);
    ASSERT_TRUE(label) << id;
    EXPECT_TRUE(testsupport::label_drawn_whole_inside(*label, *d)) << id;
  }
  delete d.data();
}

}  // namespace
}  // namespace korvane::explorer::qt

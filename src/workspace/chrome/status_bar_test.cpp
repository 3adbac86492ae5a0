// The status bar refilled while Qt is still showing the items of its last fill: a layout
// pass before they show resizes the terminal beside the bar, whose refresh refills the bar.
#include "workspace/chrome/status_bar.h"

#include "i18n/i18n.h"
#include "shared/elided_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

namespace korvane::workspace {
namespace {

WorkspaceStatus local_status(std::uint64_t columns) {
  return status::LocalTerminal{LocalTerminalState::Running, TerminalGridSize{columns, 24}};
}

// Stands for a terminal: each resize reports a new size to the bar.
class Resized : public QWidget {
 public:
  explicit Resized(StatusBar*& bar) : bar_(bar) {}
  int refills = 0;

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (!bar_) return;
    ++refills;
    bar_->show_status(local_status(80 + refills), false);
  }

 private:
  StatusBar*& bar_;
};

TEST(StatusBar, RefilledWhileItsItemsAreBeingShown) {
  StatusBar* bar = nullptr;
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* terminal = new Resized(bar);
  column->addWidget(terminal, 1);
  bar = new StatusBar(&window);
  column->addWidget(bar);
  bar->show_status(std::nullopt, false);
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const int refills = terminal->refills;

  bar->show_status(local_status(80), false);
  // The window changes size before the items are shown: the terminal's resize refills the bar.
  window.resize(800, 590);
  EXPECT_TRUE(QTest::qWaitFor([&] { return terminal->refills > refills; }, 5000))
      << "the terminal was resized while the bar's items were being shown";
  // Each refill makes the items anew: the size on show is the one looked for.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (const QLabel* size : bar->findChildren<QLabel*>("status-terminal-size"))
          if (size->isVisible()) return true;
        return false;
      },
      5000));
}

// A problem text longer than the bar is cut with "…" and leaves the right group its room.
TEST(StatusBar, ALongProblemGivesWayToTheRightGroup) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* bar = new StatusBar(&window);
  column->addStretch(1);
  column->addWidget(bar);
  bar->show_status(status::Explorer{QString(300, QChar('y')), ConnectionState::Connected, std::nullopt}, false);
  window.resize(700, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QLabel* encoding = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const QLabel* l : bar->findChildren<QLabel*>())
          if (l->isVisible() && l->text() == i18n::localize("workspace.status.encoding")) encoding = l;
        return encoding != nullptr;
      },
      5000));
  QApplication::processEvents();
  auto* label = bar->findChild<shared::ElidedLabel*>("status-connection-label");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->shown_text().endsWith(QChar(0x2026)))
      << label->shown_text().size() << " in " << label->width() << " of " << bar->width();
  const QRect left(label->mapTo(bar, QPoint(0, 0)), label->size());
  const QRect right(encoding->mapTo(bar, QPoint(0, 0)), encoding->size());
  EXPECT_LT(left.right(), right.left()) << "the problem runs into the right group";
  EXPECT_LE(right.right(), bar->width()) << "the right group is pushed out of the bar";
  EXPECT_GE(encoding->width(), encoding->sizeHint().width()) << "the right group is cut";
  // The cut problem can be read whole in its tooltip; a whole one shows none.
  const auto tip_over = [&] {
    QHelpEvent help(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
    QApplication::sendEvent(label, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_TRUE(tip_over().contains(QString(300, QChar('y')))) << tip_over().toStdString();
  QToolTip::hideText();
  bar->show_status(status::Explorer{QStringLiteral("Connection lost"), ConnectionState::Connected, std::nullopt},
                   false);
  label = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (auto* l : bar->findChildren<shared::ElidedLabel*>("status-connection-label"))
      if (l->isVisible() && l->full_text() == QStringLiteral("Connection lost")) label = l;
    return label != nullptr;
  }));
  ASSERT_EQ(label->shown_text(), QStringLiteral("Connection lost"));
  EXPECT_EQ(tip_over(), QString());
}

}  // namespace
}  // namespace korvane::workspace

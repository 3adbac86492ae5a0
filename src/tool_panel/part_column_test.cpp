// A column of parts over readings: what stayed the same keeps its widget, what changed is
// made anew and the old one leaves the tree at once, and the focus follows its name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "tool_panel/part_column.h"

namespace korvane::tool_panel {
namespace {

// A part that shows its text in a label named after its key, and counts what it made.
struct Maker {
  int made = 0;
  Part operator()(const std::string& key, const std::string& text) {
    return part(key, text, [this, key, text] {
      ++made;
      auto* label = new QLabel(QString::fromStdString(text));
      label->setObjectName(QString::fromStdString(key));
      return static_cast<QWidget*>(label);
    });
  }
};

QString text_of(PartColumn& column, const char* name) {
  auto* label = column.findChild<QLabel*>(name);
  return label ? label->text() : QStringLiteral("<missing>");
}

TEST(PartColumn, KeepsWhatIsUnchangedAndMakesAnewWhatChanged) {
  PartColumn column;
  column.show();
  Maker make;
  column.show_parts({make("cpu", "12%"), make("disks", "/ 40%"), make("network", "eth0")});
  ASSERT_EQ(make.made, 3);
  QWidget* disks = column.findChild<QLabel*>("disks");

  // The load changed, the disks did not, the network went, a message came first.
  column.show_parts({make("message", "read failed"), make("cpu", "80%"), make("disks", "/ 40%")});
  EXPECT_EQ(make.made, 5);
  EXPECT_EQ(column.findChild<QLabel*>("disks"), disks);
  EXPECT_EQ(text_of(column, "cpu"), "80%");
  EXPECT_EQ(column.findChildren<QLabel*>("cpu").size(), 1);  // the old one left at once
  EXPECT_EQ(column.findChild<QLabel*>("network"), nullptr);
  const auto order = column.part_widgets();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0]->objectName(), "message");
  EXPECT_EQ(order[2], disks);
  // In the layout too, above the free room.
  EXPECT_EQ(column.column()->itemAt(0)->widget(), order[0]);
  EXPECT_EQ(column.column()->itemAt(2)->widget(), disks);
  EXPECT_TRUE(column.findChild<QLabel*>("cpu")->isVisible());

  // A new language makes every part anew.
  column.forget_parts();
  column.show_parts({make("cpu", "80%"), make("disks", "/ 40%")});
  EXPECT_EQ(make.made, 7);
  EXPECT_NE(column.findChild<QLabel*>("disks"), disks);
}

TEST(PartColumn, TheFocusFollowsItsNameIntoAPartMadeAnew) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* column = new PartColumn(&window);
  layout->addWidget(column);
  auto field = [](const std::string& key, int value) {
    return part(key, value, [key] {
      auto* edit = new QLineEdit;
      edit->setObjectName(QString::fromStdString(key));
      return static_cast<QWidget*>(edit);
    });
  };
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  column->show_parts({field("a", 1), field("b", 1)});
  column->findChild<QLineEdit*>("b")->setFocus();
  ASSERT_TRUE(column->show_parts({field("a", 2), field("b", 2)}));
  EXPECT_TRUE(column->findChild<QLineEdit*>("b")->hasFocus());
  // Kept, it keeps the focus; gone, the caller learns it.
  QWidget* b = column->findChild<QLineEdit*>("b");
  ASSERT_TRUE(column->show_parts({field("a", 3), field("b", 2)}));
  EXPECT_EQ(QApplication::focusWidget(), b);
  EXPECT_FALSE(column->show_parts({field("a", 3)}));
}

}  // namespace
}  // namespace korvane::tool_panel

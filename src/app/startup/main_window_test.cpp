#include "app/startup/main_window.h"

#include "app/actions/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace korvane::startup {
namespace {

TEST(MainWindowActivation, RestoresShowsAndKeepsGeometry) {
  EXPECT_FALSE(restore_or_show_window(nullptr));
  activate_main_window(nullptr);  // nothing to do, no crash

  QWidget window;
  window.setGeometry(100, 120, 700, 500);
  window.show();
  QApplication::processEvents();
  const QRect before = window.geometry();

  window.showMinimized();
  QApplication::processEvents();
  activate_main_window(&window);
  QApplication::processEvents();
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.geometry().size(), before.size());

  window.hide();  // as into the tray
  activate_main_window(&window);
  activate_main_window(&window);  // twice is the same as once
  QApplication::processEvents();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.geometry().size(), before.size());
}

TEST(MainWindowActivation, HandleIsSetOnceAndForgetsAClosedWindow) {
  EXPECT_EQ(app::main_window(), nullptr);
  auto* first = new QWidget;
  QWidget second;
  app::set_main_window(first);
  app::set_main_window(&second);
  EXPECT_EQ(app::main_window(), first);
  delete first;
  EXPECT_EQ(app::main_window(), nullptr);
}

}  // namespace
}  // namespace korvane::startup

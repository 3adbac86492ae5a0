#include "app/startup/main_window.h"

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
  EXPECT_EQ(main_window_handle(), nullptr);
  auto* first = new QWidget;
  QWidget second;
  set_main_window_handle(first);
  set_main_window_handle(&second);
  EXPECT_EQ(main_window_handle(), first);
  delete first;
  EXPECT_EQ(main_window_handle(), nullptr);
}

}  // namespace
}  // namespace korvane::startup

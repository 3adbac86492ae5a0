// The copy button and menu entry as they stand; what they copy reaches the clipboard through
// the workspace (see the workspace's tool dialog tests).
#include "kubernetes/copy_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QWidget>
#include <memory>

#include "i18n/i18n.h"
#include "shared/menu.h"
#include "kubernetes/testing/copy_menu_watch.h"

namespace korvane::kubernetes {
namespace {

TEST(CopyText, ButtonShowsAnIconUntilCaptionedAndCopiesItsLatestText) {
  i18n::set_locale("en");
  QWidget view;
  CopyTextButton* button = copy_text_menu("k8s-copy-logs", "a\nb", &view);
  button->setParent(&view);
  EXPECT_EQ(button->objectName(), "k8s-copy-logs");
  EXPECT_EQ(button->toolTip(), "Copy");
  EXPECT_TRUE(button->text().isEmpty()) << button->text().toStdString();
  EXPECT_EQ(testing::copied_text(*button), "a\nb");
  button->set_caption("Copy logs");
  EXPECT_EQ(button->text(), "Copy logs");
  EXPECT_EQ(button->accessibleName(), "Copy logs");
  button->set_text("");
  EXPECT_EQ(testing::copied_text(*button), "");
}

TEST(CopyText, MenuEntryOutlivingItsViewDoesNothing) {
  i18n::set_locale("en");
  auto view = std::make_unique<QWidget>();
  shared::Menu menu("context-menu-k8s-overview:k8s.images");
  copy_text_context_menu(menu, "nginx:1.25, busybox", view.get());
  ASSERT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(menu.actions()[0]->text(), "Copy");
  view.reset();
  menu.actions()[0]->trigger();  // the view is gone: no crash, nothing sent
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace korvane::kubernetes

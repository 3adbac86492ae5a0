// The copy button and menu entry: what they dispatch, from where, and when.
#include "kubernetes/copy_menu.h"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <vector>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "shared/menu.h"

namespace korvane::kubernetes {
namespace {

struct Copies {
  std::vector<std::string> texts;
  explicit Copies(QWidget* view) {
    app::on_action(view, app::ActionId::KubernetesAction, [this](const app::Action& a) {
      const auto* command = std::get_if<app::KubernetesCommand>(&a.payload);
      ASSERT_TRUE(command);
      EXPECT_EQ(command->kind, app::KubernetesCommandKind::CopyText);
      texts.push_back(command->texts.at(0));
    });
  }
};

TEST(CopyText, ButtonCopiesItsLatestTextOnceTheClickIsHandled) {
  i18n::set_locale("en");
  QWidget view;
  Copies copies(&view);
  CopyTextButton* button = copy_text_menu("k8s-copy-logs", "a\nb", &view);
  button->setParent(&view);
  EXPECT_EQ(button->objectName(), "k8s-copy-logs");
  EXPECT_EQ(button->toolTip(), "Copy");
  EXPECT_TRUE(button->text().isEmpty()) << button->text().toStdString();
  button->set_caption("Copy logs");
  EXPECT_EQ(button->text(), "Copy logs");
  EXPECT_EQ(button->accessibleName(), "Copy logs");
  button->click();
  EXPECT_TRUE(copies.texts.empty());  // not inside the click
  ASSERT_TRUE(QTest::qWaitFor([&] { return copies.texts.size() == 1; }, 2000));
  EXPECT_EQ(copies.texts[0], "a\nb");
  button->set_text("");
  button->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return copies.texts.size() == 2; }, 2000));
  EXPECT_EQ(copies.texts[1], "");
}

TEST(CopyText, MenuEntryCopiesFromTheViewAndNothingOnceItHasGone) {
  i18n::set_locale("en");
  auto view = std::make_unique<QWidget>();
  Copies copies(view.get());
  shared::Menu menu("context-menu-k8s-overview:k8s.images");
  copy_text_context_menu(menu, "nginx:1.25, busybox", view.get());
  ASSERT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(menu.actions()[0]->text(), "Copy");
  menu.actions()[0]->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return copies.texts.size() == 1; }, 2000));
  EXPECT_EQ(copies.texts[0], "nginx:1.25, busybox");
  view.reset();
  menu.actions()[0]->trigger();  // the view is gone: no crash, nothing sent
  QTest::qWait(50);
}

}  // namespace
}  // namespace korvane::kubernetes

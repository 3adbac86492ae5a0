// The dock's tabs on their own, with plain editor panels in a dock of two groups: which
// tab is active as the focus moves and tabs close, and the closes of a tab's group.
#include "workspace/tabs/dock_tabs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "workspace/dock/tab_group.h"

namespace korvane::workspace {
namespace {

using app::TabKind;
using app::TabRef;

class DockTabsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(900, 600);
    auto* layout = new QVBoxLayout(&window_);
    dock_ = new DockArea(&window_);
    layout->addWidget(dock_);
    tabs_ = std::make_unique<DockTabs>(&window_, *dock_);
    dock_->on_layout_changed = [this] { tabs_->dock_changed(); };
    tabs_->on_activated = [this](TabRef tab) { activated_.push_back(tab); };
    tabs_->close_tab = [this](TabRef tab) { tabs_->close_panel(tab); };
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }
  void TearDown() override {
    dock_->on_layout_changed = nullptr;
    tabs_.reset();
  }
  TabRef open(const char* name, TabGroup* group = nullptr) {
    auto* panel = new QLabel(name);
    panel->setFocusPolicy(Qt::StrongFocus);
    auto tab = tabs_->add_panel(
        TabKind::Editor, panel, [name](QWidget* parent) -> QWidget* { return new QLabel(name, parent); }, nullptr,
        group);
    EXPECT_TRUE(tab);
    return *tab;
  }
  QWidget* panel(TabRef tab) const { return tabs_->panel_of(tab); }
  // Two groups side by side: a, b (in front) on the left; c alone on the right.
  void open_two_groups() {
    a_ = open("a");
    b_ = open("b");
    c_ = open("c");
    dock_->move_panel(panel(c_), dock_->groups().front(), DropZone::Right);
    ASSERT_EQ(dock_->groups().size(), 2u);
  }

  QWidget window_;
  DockArea* dock_ = nullptr;
  std::unique_ptr<DockTabs> tabs_;
  std::vector<TabRef> activated_;
  TabRef a_, b_, c_;
};

TEST_F(DockTabsTest, TheActiveTabFollowsTheFocusAndAClosedOneHandsOverToTheFrontOfItsGroup) {
  open_two_groups();
  EXPECT_EQ(tabs_->visible_tabs(), (std::vector<TabRef>{b_, c_}));
  EXPECT_EQ(tabs_->followed_terminal(), std::nullopt) << "an editor is no terminal to follow";

  tabs_->activate(a_);
  EXPECT_EQ(tabs_->active(), a_);
  EXPECT_TRUE(panel(a_)->hasFocus());
  EXPECT_EQ(tabs_->visible_tabs(), (std::vector<TabRef>{a_, c_}));

  // A click into the other group's tab makes it the active one.
  panel(c_)->setFocus();
  tabs_->dock_changed();
  EXPECT_EQ(tabs_->active(), c_);

  // The active tab was alone in its group: the group goes, the first group's front takes over.
  activated_.clear();
  tabs_->close_panel(c_);
  EXPECT_EQ(dock_->groups().size(), 1u);
  EXPECT_EQ(tabs_->active(), a_);
  EXPECT_EQ(activated_, std::vector<TabRef>{a_});
  EXPECT_TRUE(panel(a_)->hasFocus());

  // A tab behind the active one closes: the active tab stays.
  tabs_->close_panel(b_);
  EXPECT_EQ(tabs_->active(), a_);
  tabs_->close_panel(b_);  // closed already: nothing

  tabs_->close_panel(a_);
  EXPECT_EQ(tabs_->active(), std::nullopt);
  EXPECT_TRUE(dock_->panels().empty());
}

TEST_F(DockTabsTest, ClosingTabsTakesOnlyTheTabsOfTheTabsOwnGroup) {
  struct Case {
    app::CloseScope scope;
    std::vector<const char*> left;  // the tabs left in the group of d, in order
  };
  const Case cases[] = {
      {app::CloseScope::Left, {"d", "e"}},
      {app::CloseScope::Right, {"a", "d"}},
      {app::CloseScope::Others, {"d"}},
      {app::CloseScope::All, {}},
  };
  for (const Case& c : cases) {
    for (QWidget* p : dock_->panels()) tabs_->close_panel(*tabs_->tab_of(p));
    const TabRef alone = open("alone");
    open("a");
    const TabRef d = open("d");
    open("e");
    dock_->move_panel(panel(alone), dock_->groups().front(), DropZone::Right);
    TabGroup* other = dock_->group_of(panel(alone));
    ASSERT_NE(other, dock_->group_of(panel(d)));
    tabs_->close_tabs(d, c.scope);

    std::vector<QString> names;
    if (TabGroup* group = tabs_->panel_of(d) ? dock_->group_of(tabs_->panel_of(d)) : nullptr)
      for (int i = 0; i < group->count(); ++i) names.push_back(static_cast<QLabel*>(group->widget(i))->text());
    std::vector<QString> wanted(c.left.begin(), c.left.end());
    EXPECT_EQ(names, wanted) << int(c.scope);
    EXPECT_NE(tabs_->panel_of(alone), nullptr) << "the other group keeps its tab";
    EXPECT_EQ(dock_->group_of(tabs_->panel_of(alone)), other);
  }
}

}  // namespace
}  // namespace korvane::workspace

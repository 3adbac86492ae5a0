// Menus, selects, segmented controls and the tab menu under the keyboard.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTabBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>

#include "i18n/i18n.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/qt_theme.h"
#include "shared/search_select.h"
#include "shared/segmented_control.h"
#include "shared/select.h"
#include "shared/tabs.h"
#include "shared/testing/drawn_text.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/tab_title.h"
#include "shared/testing/widget_testing.h"
#include "shared/theme_kit.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "shared/testing/search_select_watch.h"

namespace korvane::shared {
namespace {

TEST(Menu, ArrowsSkipDisabledEntriesAndHeadingsAndEnterRuns) {
  QWidget window;
  window.show();
  std::vector<std::string> ran;
  Menu menu("test-menu", &window);
  menu.add_heading(QStringLiteral("Group"));
  menu.add_item("first", QStringLiteral("First"), [&] { ran.push_back("first"); });
  menu.add_item(
      "off", QStringLiteral("Off"), [&] { ran.push_back("off"); }, false);
  menu.add_separator_once();
  menu.add_separator_once();
  menu.add_item("last", QStringLiteral("R&D"), [&] { ran.push_back("last"); });
  const auto entries = menu.actions();
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](QAction* a) { return a->isSeparator(); }), 1);
  EXPECT_EQ(ui::find_element<QAction>(&menu, "last")->text(), "R&&D");
  menu.popup(QPoint(10, 10));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  QTest::keyClick(&menu, Qt::Key_Down);
  EXPECT_EQ(menu.activeAction(), ui::find_element<QAction>(&menu, "first"));
  QTest::keyClick(&menu, Qt::Key_Down);
  EXPECT_EQ(menu.activeAction(), ui::find_element<QAction>(&menu, "last"));
  QTest::keyClick(&menu, Qt::Key_Up);
  EXPECT_EQ(menu.activeAction(), ui::find_element<QAction>(&menu, "first"));
  QTest::keyClick(&menu, Qt::Key_Return);
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
  EXPECT_FALSE(menu.isVisible());
  menu.popup(QPoint(10, 10));
  QTest::keyClick(&menu, Qt::Key_Escape);
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(ran.size(), 1u);
}

TEST(Select, ArrowsChangeTheChoiceAndTheListTakesEnter) {
  QWidget window;
  auto* select = new Select("shell", {QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("fish")},
                            std::nullopt, QStringLiteral("Choose"), &window);
  std::vector<int> changes;
  select->on_change([&](int i) { changes.push_back(i); });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(select->selected(), std::nullopt);
  select->setFocus();
  QTest::keyClick(select, Qt::Key_Down);
  EXPECT_EQ(select->selected(), 0);
  QTest::keyClick(select, Qt::Key_Down);
  QTest::keyClick(select, Qt::Key_Down);
  QTest::keyClick(select, Qt::Key_Down);  // stays on the last
  EXPECT_EQ(select->selected(), 2);
  QTest::keyClick(select, Qt::Key_Up);
  EXPECT_EQ(select->selected(), 1);
  // Enter opens the list; there the arrows move and Enter takes the entry.
  QTest::keyClick(select, Qt::Key_Return);
  QAbstractItemView* list = select->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  QTest::keyClick(list, Qt::Key_Up);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_FALSE(list->window()->isVisible());
  EXPECT_EQ(select->selected(), 0);
  EXPECT_EQ(changes, (std::vector<int>{0, 1, 2, 1, 0}));
  // Setting options is not a user's change.
  select->set_options({QStringLiteral("sh")}, 0);
  EXPECT_EQ(changes.size(), 5u);
}

// Moved into a shown form, a select makes no popup list; the list made at the first
// opening takes the font the select met before, and F4 or Alt+Down open it.
TEST(Select, MakesItsListWhenFirstOpened) {
  QWidget window;
  QFont big = window.font();
  big.setPointSize(23);
  window.setFont(big);
  auto* column = new QVBoxLayout(&window);
  auto* select = new Select("shell", {QStringLiteral("bash"), QStringLiteral("zsh")}, 1);
  column->addWidget(select);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(select->findChildren<QAbstractItemView*>().isEmpty());
  for (const QKeyCombination key : {QKeyCombination(Qt::Key_F4), QKeyCombination(Qt::AltModifier, Qt::Key_Down)}) {
    select->setFocus();
    QTest::keyClick(select, key.key(), key.keyboardModifiers());
    QAbstractItemView* list = select->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    EXPECT_EQ(list->font().pointSize(), 23);
    EXPECT_EQ(list->model()->rowCount(), 2);
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(list->window()->isVisible());
  }
  EXPECT_EQ(select->selected(), 1);
}

// A select over the user's names asks for no width of its own: a name longer than any
// window keeps the select as wide as its place, at the same height.
TEST(Select, WidthFromOptionsOnlyWhenAsked) {
  const QString long_name(300, u'W');
  Select measured("measured", {QStringLiteral("a"), long_name}, 0);
  Select placed("placed", {QStringLiteral("a"), long_name}, 0);
  placed.set_width_from_options(false);
  const int long_width = QFontMetrics(measured.font()).horizontalAdvance(long_name);
  EXPECT_GT(measured.sizeHint().width(), long_width);
  EXPECT_GT(measured.minimumSizeHint().width(), long_width);
  EXPECT_LT(placed.sizeHint().width(), long_width / 10);
  EXPECT_LT(placed.minimumSizeHint().width(), long_width / 10);
  EXPECT_EQ(placed.sizeHint().height(), measured.sizeHint().height());
  placed.set_width_from_options(true);
  EXPECT_EQ(placed.sizeHint(), measured.sizeHint());
}

// Options given again in another language, once the select has been shown, still fit.
TEST(Select, WidthFollowsOptionsGivenAfterItShowed) {
  QWidget row;
  auto* line = new QHBoxLayout(&row);
  auto* select = new Select("language-bound", {QStringLiteral("14 (default)")}, 0, QString(), &row);
  line->addWidget(select);
  line->addStretch(1);
  row.resize(800, 60);
  row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
  const QString wider(40, u'W');
  select->set_options({wider}, 0);
  // The row lays the select out again on a posted event.
  const int advance = QFontMetrics(select->font()).horizontalAdvance(wider);
  EXPECT_TRUE(QTest::qWaitFor([&] { return select->width() > advance; }, 5000)) << select->width() << " <= " << advance;
  // A closing full-width bracket has little ink but a whole advance.
  const QString japanese = QStringLiteral("14（既定）");
  select->set_options({japanese}, 0);
  EXPECT_GT(select->sizeHint().width(), QFontMetrics(select->font()).horizontalAdvance(japanese));
}

// The text a style is given to draw as a combo box's label.
class LabelSpy : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_ComboBoxLabel)
      if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option)) drawn = box->currentText;
    QProxyStyle::drawControl(element, option, painter, widget);
  }
  mutable QString drawn;
};

// A choice too long for its box ends in an ellipsis instead of a glyph cut in half; one
// that fits is drawn whole.
TEST(Select, ALongChoiceEndsInAnEllipsis) {
  const QString long_name = QStringLiteral("すべてのプロトコル") + QString(40, u'W');
  for (const QString& text : {long_name, QStringLiteral("TCP")}) {
    auto* spy = new LabelSpy;
    Select select("choice", {text}, 0);
    spy->setParent(&select);
    select.setStyle(spy);
    select.set_width_from_options(false);
    select.resize(160, select.sizeHint().height());
    select.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&select));
    select.repaint();
    if (text == long_name) {
      EXPECT_TRUE(spy->drawn.endsWith(QChar(0x2026))) << spy->drawn.toStdString();
      EXPECT_LT(spy->drawn.size(), text.size());
    } else {
      EXPECT_EQ(spy->drawn, text);
    }
  }
}

// The ink of the text drawn left of the chevron: of the field's pixels, the one farthest
// from the field's own colour (read at its middle, right of the text).
QColor text_ink(QWidget& select) {
  const QImage image = select.grab().toImage();
  const QColor field = image.pixelColor(select.width() - select_chevron_room() - 2, select.height() / 2);
  const auto away = [&](const QColor& c) {
    return std::abs(c.red() - field.red()) + std::abs(c.green() - field.green()) + std::abs(c.blue() - field.blue());
  };
  QColor ink = field;
  for (int y = 2; y < image.height() - 2; ++y)
    for (int x = 2; x < image.width() - select_chevron_room(); ++x)
      if (away(image.pixelColor(x, y)) > away(ink)) ink = image.pixelColor(x, y);
  return ink;
}

int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Both selects draw a placeholder in the one muted tone and a chosen item in the text's
// colour; a disabled one draws its chevron as its disabled text, seen in both themes.
TEST(Select, PlaceholdersAreMutedAndADisabledChevronReadsAsDisabled) {
  testing::ThemeForATest theme;
  for (const bool dark : {false, true}) {
    theme.use(dark);
    const char* where = dark ? "dark" : "light";
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* plain = new Select("plain", {QStringLiteral("TCP")}, std::nullopt, QStringLiteral("Remote folder"));
    auto* search = new SearchSelect("search", QStringLiteral("Remote folder"), QStringLiteral("Search"));
    for (QWidget* select : {static_cast<QWidget*>(plain), static_cast<QWidget*>(search)}) {
      select->setFixedWidth(220);
      layout->addWidget(select);
    }
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QColor muted = kit_style().color("muted.foreground");
    const QColor text = kit_style().color("foreground");
    EXPECT_LT(distance(text_ink(*plain), muted), 40) << where << ": " << text_ink(*plain).name().toStdString();
    EXPECT_LT(distance(text_ink(*search), muted), 40) << where << ": " << text_ink(*search).name().toStdString();
    search->set_groups({{QStringLiteral("Folders"), {QStringLiteral("/home")}, {}}}, 0);
    QApplication::processEvents();
    EXPECT_LT(distance(text_ink(*search), text), 40) << where << ": " << text_ink(*search).name().toStdString();
    for (QWidget* select : {static_cast<QWidget*>(plain), static_cast<QWidget*>(search)}) {
      select->setEnabled(false);
      QApplication::processEvents();
      const QRect chevron(select->width() - select_chevron_room(), 0, select_chevron_room(), select->height());
      EXPECT_GE(testing::pixels_within(select, muted, 24, chevron), 4)
          << select->objectName().toStdString() << " in " << where;
    }
  }
}

// A tab renamed (in another language) takes the width of its new name.
TEST(ClosableTabTitle, ARenamedTabTakesTheNewNamesWidth) {
  QTabBar bar;
  bar.addTab(QString());
  auto* title = new ClosableTabTitle("settings-tab", QStringLiteral("設定"));
  bar.setTabButton(0, QTabBar::LeftSide, title);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  const int before = bar.tabRect(0).width();
  const QString name = QStringLiteral("Settings and more settings");
  title->set_name(name);
  EXPECT_GT(bar.tabRect(0).width(), before + QFontMetrics(title->font()).horizontalAdvance(name) / 2);
  EXPECT_TRUE(title->isVisible());
}

// A tab bar made, and an interface font size applied while it shows: its tabs' titles and
// counts take the size a bar made at that size gives them, and their texts are whole.
TEST(TabBar, ItsTabsButtonsFollowAChangeOfTheFontSize) {
  testing::ThemeForATest theme;
  theme.use(false, 14.0f);
  auto make = [] {
    auto bar = std::make_unique<TabBar>("tab-bar");
    bar->add_tab(QString());
    auto* title = new ClosableTabTitle("settings-tab", QStringLiteral("入力のブロードキャスト"));
    title->set_close_button("close-tab", {});
    title->set_status(TabStatus::Connected);
    bar->setTabButton(0, QTabBar::LeftSide, title);
    bar->add_tab(QStringLiteral("Running"));
    auto* count = new QLabel(QStringLiteral("12"));
    set_text_size(count, "xsmall");
    bar->setTabButton(1, QTabBar::RightSide, count);
    bar->show();
    return bar;
  };
  auto bar = make();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
  for (const float size : {18.0f, 20.0f, 12.0f}) {
    SCOPED_TRACE(std::to_string(int(size)) + " px");
    theme.use(false, size);
    QApplication::processEvents();
    const auto fresh = make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh.get()));
    EXPECT_EQ(bar->sizeHint().height(), fresh->sizeHint().height());
    for (int i = 0; i < 2; ++i) {
      const auto side = i == 0 ? QTabBar::LeftSide : QTabBar::RightSide;
      QWidget* button = bar->tabButton(i, side);
      EXPECT_EQ(button->size(), fresh->tabButton(i, side)->size()) << i;
      EXPECT_EQ(bar->tabRect(i).size(), fresh->tabRect(i).size()) << i;
    }
    auto* title = bar->tabButton(0, QTabBar::LeftSide);
    auto* name = title->findChild<QLabel*>(QStringLiteral("tab-name"));
    ASSERT_NE(name, nullptr);
    EXPECT_GE(name->contentsRect().height(), QFontMetrics(name->font()).height());
    EXPECT_EQ(testing::tab_title_shown_name(title), testing::tab_title_name(title));
    EXPECT_TRUE(testsupport::label_text_fits(*static_cast<QLabel*>(bar->tabButton(1, QTabBar::RightSide))));
  }
}

// The search narrows the list as it grows and gives rows back as it shrinks.
TEST(SearchSelect, FilterNarrowsAndWidens) {
  QWidget window;
  auto* select = new SearchSelect("pick", QStringLiteral("Choose"), QStringLiteral("Search"), &window);
  select->set_items({QStringLiteral("alpha"), QStringLiteral("bravo"), QStringLiteral("Alphabet")}, std::nullopt);
  window.show();
  select->open_popup();
  const auto shown = [&] {
    std::vector<QString> out;
    for (int i = 0; i < testing::list(*select)->count(); ++i)
      if (!testing::list(*select)->item(i)->isHidden()) out.push_back(testing::list(*select)->item(i)->text());
    return out;
  };
  const struct {
    const char* typed;
    std::vector<QString> rows;
  } steps[] = {{"ALP", {"alpha", "Alphabet"}},
               {"ALPHAB", {"Alphabet"}},
               {"A", {"alpha", "bravo", "Alphabet"}},
               {"zz", {}},
               {"", {"alpha", "bravo", "Alphabet"}}};
  for (const auto& step : steps) {
    testing::search_input(*select)->setText(QString::fromLatin1(step.typed));
    EXPECT_EQ(shown(), step.rows) << step.typed;
    EXPECT_EQ(testing::list(*select)->isVisibleTo(testing::popup(*select)), !step.rows.empty()) << step.typed;
  }
}

// Titles stand above their groups while one of their items shows; the arrows and Enter
// pass over them, and indices count the items alone.
TEST(SearchSelect, GroupsKeepTitlesOutOfTheChoice) {
  QWidget window;
  auto* select = new SearchSelect("paths", QStringLiteral("Folder"), QStringLiteral("Search"), &window);
  select->set_groups(
      {{QStringLiteral("Current path"), {QStringLiteral("/"), QStringLiteral("home")}, {"icons/server.svg"}},
       {QStringLiteral("Empty"), {}, {}},
       {QStringLiteral("Places"), {QStringLiteral("Home"), QStringLiteral("Desktop")}, {}}},
      1);
  std::vector<int> taken;
  select->on_change([&](int i) { taken.push_back(i); });
  window.show();
  EXPECT_EQ(select->text(), "home");
  select->open_popup();
  const auto shown = [&] {
    std::vector<QString> out;
    for (int i = 0; i < testing::list(*select)->count(); ++i)
      if (!testing::list(*select)->item(i)->isHidden()) out.push_back(testing::list(*select)->item(i)->text());
    return out;
  };
  EXPECT_EQ(shown(), (std::vector<QString>{"Current path", "/", "home", "Places", "Home", "Desktop"}));
  EXPECT_EQ(testing::list(*select)->currentItem()->text(), "home");
  testing::search_input(*select)->setText(QStringLiteral("desk"));
  EXPECT_EQ(shown(), (std::vector<QString>{"Places", "Desktop"}));
  testing::search_input(*select)->setText(QStringLiteral("ho"));
  EXPECT_EQ(shown(), (std::vector<QString>{"Current path", "home", "Places", "Home"}));
  // From "home" down over the title to "Home", the fourth item.
  QTest::keyClick(testing::search_input(*select), Qt::Key_Down);
  QTest::keyClick(testing::search_input(*select), Qt::Key_Return);
  EXPECT_EQ(taken, std::vector<int>{2});
  EXPECT_EQ(select->text(), "Home");
}

TEST(SegmentedControl, DisabledOptionsAreNeverChosen) {
  std::vector<int> chosen;
  SegmentedControl control("route",
                           {{QStringLiteral("A"), {}, false},
                            {QStringLiteral("B"), QStringLiteral("tip <b>"), true},
                            {QStringLiteral("C"), {}, false}},
                           0, [&](int i) { chosen.push_back(i); });
  control.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
  QTest::mouseClick(control.option_button(1), Qt::LeftButton);
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(control.selected(), 0);
  EXPECT_FALSE(control.option_button(1)->toolTip().contains(QStringLiteral("<b>")));
  control.setFocus();
  QTest::keyClick(&control, Qt::Key_Right);  // over the disabled one
  EXPECT_EQ(control.selected(), 2);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);  // no further
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  EXPECT_EQ(chosen, (std::vector<int>{2, 0}));
  QTest::mouseClick(control.option_button(2), Qt::LeftButton);
  EXPECT_EQ(chosen.back(), 2);
}

// Keyboard users meet the row once in the tab order, on its chosen option (or the first
// that can be chosen), and pick with the arrows.
TEST(SegmentedControl, IsOneTabStopAndArrowsMoveTheChoice) {
  struct Case {
    const char* name;
    std::optional<int> selected;
    bool first_disabled;
    int stop;  // the option Tab reaches
  };
  const Case cases[] = {
      {"selected", 1, false, 1}, {"none", std::nullopt, false, 0}, {"none, first off", std::nullopt, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit;
    std::vector<int> chosen;
    auto* control = new SegmentedControl("pick",
                                         {{QStringLiteral("A"), {}, c.first_disabled},
                                          {QStringLiteral("B"), {}, false},
                                          {QStringLiteral("C"), {}, false}},
                                         c.selected, [&](int i) { chosen.push_back(i); });
    auto* after = new QLineEdit;
    for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(control), static_cast<QWidget*>(after)})
      column->addWidget(w);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control->option_button(c.stop));
    // Focus given to the row itself (a field's label, a dialog's first field) goes to the stop.
    before->setFocus();
    control->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), control->option_button(c.stop));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), control->option_button(c.stop));
    // The arrows choose and carry the focus; at the row's end the key stays in the row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(control->selected(), 2);
    EXPECT_EQ(QApplication::focusWidget(), control->option_button(2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    const int first = c.first_disabled ? 1 : 0;
    EXPECT_EQ(control->selected(), first);
    EXPECT_EQ(QApplication::focusWidget(), control->option_button(first));
    // The newly chosen option is now the one stop.
    after->setFocus();
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), control->option_button(first));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_FALSE(chosen.empty());
  }
}

// The owner disables or hides options (a locked protocol, a route the protocol lacks):
// the stop leaves them for one that can be chosen.
TEST(SegmentedControl, TabStopLeavesOptionsTheOwnerDisablesOrHides) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* before = new QLineEdit;
  auto* control = new SegmentedControl("pick", {{QStringLiteral("A")}, {QStringLiteral("B")}, {QStringLiteral("C")}},
                                       std::nullopt, {});
  column->addWidget(before);
  column->addWidget(control);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const auto stop = [&] {
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    return QApplication::focusWidget();
  };
  EXPECT_EQ(stop(), control->option_button(0));
  control->option_button(0)->setEnabled(false);
  EXPECT_EQ(stop(), control->option_button(1));
  control->option_button(1)->hide();
  EXPECT_EQ(stop(), control->option_button(2));
  control->option_button(0)->setEnabled(true);
  EXPECT_EQ(stop(), control->option_button(0));
}

// A row made after the fields around it joins the window at the end of the focus chain;
// once its stop is put in its place, Tab from the last field no longer comes back to it.
TEST(SegmentedControl, RowMadeLaterIsNoStopAtTheChainsEnd) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* before = new QLineEdit;
  auto* after = new QLineEdit;
  auto* last = new QLineEdit;
  for (QWidget* w : {before, after, last}) column->addWidget(w);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* control = new SegmentedControl("pick", {{QStringLiteral("A")}, {QStringLiteral("B")}}, 1, {});
  column->insertWidget(1, control);
  control->show();
  QWidget::setTabOrder(before, control->option_button(1));
  QWidget::setTabOrder(control->option_button(1), after);
  std::vector<QWidget*> order;
  before->setFocus();
  for (int i = 0; i < 5; ++i) {
    order.push_back(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order, (std::vector<QWidget*>{before, control->option_button(1), after, last, before}));
}

}  // namespace
}  // namespace korvane::shared

// The settings view over a small page table, driven by keyboard and pointer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <algorithm>

#include "i18n/i18n.h"
#include "settings_panel/settings_view.h"
#include "shared/check.h"
#include "shared/input.h"
#include "shared/select.h"
#include "ui/element_id.h"
#include "settings_panel/testing/settings_pages.h"
#include "settings_panel/testing/settings_view_watch.h"
#include "shared/testing/drawn_text.h"

namespace korvane::settings_panel {
namespace {

// The values the fixture's rows show, kept outside the view as a store would.
struct Values {
  bool compact = false;
  std::string size = "13";
  int sets = 0;
  bool extra_row = false;
  bool shell_row = true;
  QString note = QStringLiteral("keep");
  QString compact_help = QStringLiteral("Tighter spacing in lists");
};

SettingRow switch_row(Values& v) {
  SwitchControl c;
  c.get = [&v] { return v.compact; };
  c.set = [&v](bool on) { v.compact = on, ++v.sets; };
  return {"settings.appearance.compact", "Compact mode", v.compact_help, {"dense"}, c, {}, {}};
}

SettingRow size_row(Values& v) {
  DropdownControl c;
  c.options = {{"12", "12"}, {"13", "13 (default)"}, {"14", "14"}};
  c.get = [&v] { return v.size; };
  c.set = [&v](const std::string& s) { v.size = s, ++v.sets; };
  c.default_value = "13";
  return {"settings.terminal.size", "Font size", "", {"zoom", "text"}, c, {}, {}};
}

// An untitled row: its own widget, found by its keywords alone.
SettingRow preview_row() {
  SettingElement e;
  e.make = [] { return new QLabel(QStringLiteral("preview")); };
  return {"preview", "", "never searched", {"sample"}, e, {}, {}};
}

std::vector<SettingPage> fixture_pages(Values& v, QWidget* editor) {
  std::vector<SettingPage> pages;
  pages.push_back({"appearance",
                   "Appearance",
                   "icons/palette.svg",
                   {{"Interface", "", {switch_row(v)}}, {"Font", "How text looks", {size_row(v), preview_row()}}}});
  SettingGroup cursor{"カーソル", "", {}};
  SwitchControl blink;
  blink.get = [] { return true; };
  blink.set = [](bool) {};
  blink.default_value = true;
  cursor.rows.push_back({"settings.terminal.blink", "カーソルの点滅", "", {"点滅", "ブリンク"}, blink, {}, {}});
  SettingElement kept;
  kept.editor = editor;
  if (v.shell_row)
    cursor.rows.push_back({"settings.local_terminal.shell",
                           "Shell",
                           "",
                           {},
                           kept,
                           [&v] { return !v.note.isEmpty(); },
                           [&v] { v.note.clear(); }});
  if (v.extra_row) cursor.rows.push_back(switch_row(v));
  pages.push_back({"terminal", "Terminal", "icons/terminal.svg", {cursor}});
  pages.push_back({"about", "About", "icons/info.svg", {}});
  return pages;
}

std::string id_of(const QWidget* widget) {
  return widget ? widget->objectName().toStdString() : std::string();
}

std::vector<std::string> shown_rows(QWidget* root) {
  std::vector<std::string> keys;
  for (auto* row : root->findChildren<QWidget*>(QStringLiteral("setting-row")))
    if (row->isVisibleTo(root)) keys.push_back(row->property("settingKey").toString().toStdString());
  return keys;
}

struct ViewFixture {
  Values values;
  QWidget window;
  shared::TextInput* editor = new shared::TextInput("shell-input");
  SettingsView* view = new SettingsView("settings-categories", &window);
  ViewFixture() {
    editor->setText(QStringLiteral("/bin/zsh"));
    window.resize(1000, 700);
    view->resize(1000, 700);
    view->set_pages(fixture_pages(values, editor));
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  ~ViewFixture() { delete editor; }
  void refresh() { view->set_pages(fixture_pages(values, editor)); }
  QStackedWidget* stack() const { return view->findChild<QStackedWidget*>(); }
  QWidget* front() const { return stack()->currentWidget(); }
};

TEST(SettingsView, SearchOverEveryPage) {
  i18n::set_locale("en");
  ViewFixture f;
  struct Case {
    const char* query;
    std::vector<std::string> rows;  // empty: nothing matches
  };
  const std::vector<Case> cases = {
      {"size", {"settings.terminal.size"}},
      {"ZOOM", {"settings.terminal.size"}},
      {"tighter", {"settings.appearance.compact"}},
      {"sample", {"preview"}},
      {"never", {}},                         // an untitled row's own texts are not searched
      {"font", {"settings.terminal.size"}},  // by the row's title; the group's title takes no rows
      {"interface", {}},                     // a group title alone finds nothing
      {"点滅", {"settings.terminal.blink"}},
      {"zzzz", {}},
  };
  for (const auto& c : cases) {
    testing::search_field(*f.view)->setText(QString::fromUtf8(c.query));
    if (c.rows.empty()) {
      ASSERT_EQ(id_of(f.front()), "settings-no-matches") << c.query;
      auto* title = ui::find_element<QLabel>(f.front(), "empty-title");
      auto* hint = ui::find_element<QLabel>(f.front(), "empty-description");
      EXPECT_EQ(title->text(), "No matching settings");
      EXPECT_EQ(hint->text(), "Try a different keyword.");
      continue;
    }
    ASSERT_EQ(id_of(f.front()), "settings-search-results") << c.query;
    EXPECT_EQ(shown_rows(f.front()), c.rows) << c.query;
  }
  testing::search_field(*f.view)->setText(QString());
  EXPECT_EQ(id_of(f.front()), "settings-page-appearance") << "an empty query shows the category";
  i18n::set_locale("zh-CN");
}

TEST(SettingsView, CategoriesByKeyboardAndEmptyPages) {
  ViewFixture f;
  std::vector<int> shown;
  f.view->on_category_shown([&](int i) { shown.push_back(i); });
  auto* list = ui::find_element<QListWidget>(f.view, "settings-categories");
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(1)->text(), "Terminal");
  EXPECT_EQ(testing::page_widget(*f.view, 1), nullptr) << "a page is made when first shown";
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(testing::shown_category(*f.view), 1);
  EXPECT_EQ(id_of(f.front()), "settings-page-terminal");
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(id_of(f.front()), "settings-page-about");
  EXPECT_TRUE(ui::find_element(f.front(), "settings-page-empty")->isVisibleTo(f.front()));
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 1}));

  // Showing a category clears a search typed meanwhile.
  testing::search_field(*f.view)->setText(QStringLiteral("size"));
  f.view->show_category(0);
  EXPECT_TRUE(testing::search_field(*f.view)->text().isEmpty());
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(id_of(f.front()), "settings-page-appearance");
}

// Too narrow for the list beside a page, the view puts the search and a drop-down of the
// categories above the page, which takes the whole width; the drop-down chooses as the list
// does, a search running or not, and wide again the list comes back on the category shown.
TEST(SettingsView, NarrowTheCategoriesStandAboveThePageInADropDown) {
  ViewFixture f;
  auto* list = ui::find_element<QListWidget>(f.view, "settings-categories");
  const auto resize = [&](int width) {
    f.window.resize(width, 700);
    f.view->resize(width, 700);
    QApplication::processEvents();
  };
  resize(320);
  auto* categories = ui::find_element<shared::Select>(f.view, "settings-category-select");
  ASSERT_NE(categories, nullptr);
  EXPECT_TRUE(categories->isVisible());
  EXPECT_FALSE(list->isVisible());
  const QRect search(testing::search_field(*f.view)->mapTo(f.view, QPoint()), testing::search_field(*f.view)->size());
  const QRect choice(categories->mapTo(f.view, QPoint()), categories->size());
  const QRect page(f.stack()->mapTo(f.view, QPoint()), f.stack()->size());
  EXPECT_LT(std::max(search.bottom(), choice.bottom()), page.top()) << "above the page";
  EXPECT_EQ(page.width(), f.view->width());
  EXPECT_EQ(categories->currentText(), "Appearance");

  categories->setFocus();
  QTest::keyClick(categories, Qt::Key_Down);
  EXPECT_EQ(id_of(f.front()), "settings-page-terminal");
  EXPECT_EQ(testing::shown_category(*f.view), 1);
  testing::search_field(*f.view)->setText(QStringLiteral("size"));
  EXPECT_EQ(id_of(f.front()), "settings-search-results");
  QTest::keyClick(categories, Qt::Key_Down);
  EXPECT_TRUE(testing::search_field(*f.view)->text().isEmpty()) << "choosing a category ends the search";
  EXPECT_EQ(id_of(f.front()), "settings-page-about");

  resize(1000);
  EXPECT_TRUE(list->isVisible());
  EXPECT_FALSE(categories->isVisible());
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_GT(f.stack()->mapTo(f.view, QPoint()).x(), list->mapTo(f.view, QPoint()).x() + list->width() - 1)
      << "the page beside the list";
}

// Search results hold rows of several categories: while they show, neither the list nor the
// drop-down draws a category as the one shown; the search ended, they draw the category
// shown again. The list's marked row stands out from its background.
TEST(SettingsView, ASearchMarksNoCategory) {
  i18n::set_locale("en");
  for (const int width : {1000, 320}) {
    SCOPED_TRACE(width);
    ViewFixture f;
    f.window.resize(width, 700);
    f.view->resize(width, 700);
    QApplication::processEvents();
    auto* list = ui::find_element<QListWidget>(f.view, "settings-categories");
    auto* categories = ui::find_element<shared::Select>(f.view, "settings-category-select");
    ASSERT_EQ(categories != nullptr, width < 1000);
    f.view->show_category(1);
    // What the list draws at the far end of a row, where no text or icon is, and what the
    // drop-down writes.
    const auto row_mark = [&](int row) {
      const QRect at = list->visualItemRect(list->item(row));
      return list->viewport()->grab().toImage().pixelColor(at.right() - 2, at.center().y());
    };
    const auto select_texts = [&] {
      QStringList texts;
      if (categories)
        for (const auto& drawn : testsupport::drawn_texts(*categories)) texts << drawn.text;
      return texts.join(QChar(' ')).trimmed();
    };
    const QColor marked = row_mark(1);
    const QColor unmarked = row_mark(2);
    // Whether the list or the drop-down draws the Terminal page as the one shown.
    const auto terminal_marked = [&] { return categories ? select_texts() == "Terminal" : row_mark(1) == marked; };
    if (!categories) {
      ASSERT_NE(marked, unmarked) << "the shown category stands out";
    }
    ASSERT_TRUE(terminal_marked());

    testing::search_field(*f.view)->setText(QStringLiteral("size"));
    ASSERT_EQ(id_of(f.front()), "settings-search-results");
    ASSERT_EQ(shown_rows(f.front()), std::vector<std::string>{"settings.terminal.size"}) << "the Appearance page's";
    EXPECT_FALSE(terminal_marked()) << "the Terminal page is marked during the search";
    if (categories) {
      EXPECT_EQ(select_texts(), "") << "the drop-down names a page during the search";
    } else {
      EXPECT_EQ(row_mark(1), unmarked);
    }

    testing::search_field(*f.view)->setText(QString());
    ASSERT_EQ(id_of(f.front()), "settings-page-terminal");
    EXPECT_TRUE(terminal_marked());
  }
}

TEST(SettingsView, RefreshReadsValuesBackOrRebuildsWithTheEditorFocused) {
  ViewFixture f;
  QWidget* page = testing::page_widget(*f.view, 0);
  auto* toggle = ui::find_element<shared::Switch>(page, "setting-switch");
  auto* select = ui::find_element<shared::Select>(page, "setting-select");
  ASSERT_TRUE(toggle && select);
  EXPECT_EQ(select->currentIndex(), 1);
  // A row's reset button: made once its value first differs from the default.
  auto reset_of = [](QWidget* root, qsizetype at) -> QAbstractButton* {
    const auto rows = root->findChildren<QWidget*>(QStringLiteral("setting-row"));
    return at < rows.size() ? ui::find_element<QAbstractButton>(rows[at], "setting-reset") : nullptr;
  };
  auto resets = [&](QWidget* root) {
    std::vector<bool> out;
    for (qsizetype at = 0; at < root->findChildren<QWidget*>(QStringLiteral("setting-row")).size(); ++at)
      out.push_back(reset_of(root, at) && reset_of(root, at)->isVisibleTo(root));
    return out;
  };
  EXPECT_EQ(resets(page), (std::vector<bool>{false, false, false}));
  QApplication::processEvents();
  const QRect toggle_place = toggle->geometry();

  // Changed elsewhere: the same widgets show the new values; no setter runs.
  f.values.compact = true;
  f.values.size = "14";
  f.refresh();
  EXPECT_EQ(testing::page_builds(*f.view, 0), 1);
  EXPECT_EQ(ui::find_element<shared::Switch>(page, "setting-switch"), toggle);
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_EQ(select->currentIndex(), 2);
  EXPECT_EQ(f.values.sets, 0);
  EXPECT_EQ(resets(page), (std::vector<bool>{true, true, false}));
  // The button takes the room kept for it, so the control stays put, and it comes right
  // after the control by Tab.
  QApplication::processEvents();
  EXPECT_EQ(toggle->geometry(), toggle_place);
  toggle->setFocus();
  QTest::keyClick(toggle, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), reset_of(page, 0));

  // The reset button puts the default back through the setter.
  auto* size_reset = reset_of(page, 1);
  QTest::mouseClick(size_reset, Qt::LeftButton);
  EXPECT_EQ(f.values.size, "13");
  // A control's own change goes out through its setter.
  toggle->setFocus();
  QTest::keyClick(toggle, Qt::Key_Space);
  EXPECT_FALSE(f.values.compact);
  EXPECT_EQ(f.values.sets, 2);

  // A changed structure makes the page anew; the kept editor moves in with focus and caret.
  f.view->show_category(1);
  f.editor->setFocus();
  f.editor->setCursorPosition(3);
  ASSERT_TRUE(f.editor->hasFocus());
  f.values.extra_row = true;
  f.refresh();
  EXPECT_EQ(testing::page_builds(*f.view, 1), 2);
  EXPECT_EQ(shown_rows(f.front()), (std::vector<std::string>{"settings.terminal.blink", "settings.local_terminal.shell",
                                                             "settings.appearance.compact"}));
  EXPECT_TRUE(f.front()->isAncestorOf(f.editor));
  EXPECT_TRUE(f.editor->hasFocus());
  EXPECT_EQ(f.editor->cursorPosition(), 3);
  EXPECT_EQ(f.editor->text(), "/bin/zsh");
  // The element row's reset follows its changed test.
  auto* shell_reset = reset_of(f.front(), 1);
  ASSERT_TRUE(shell_reset && shell_reset->isVisibleTo(f.front()));
  QTest::mouseClick(shell_reset, Qt::LeftButton);
  EXPECT_TRUE(f.values.note.isEmpty());
  f.refresh();
  EXPECT_FALSE(shell_reset->isVisibleTo(f.front()));

  // Found by the search, the editor moves into the results and back.
  testing::search_field(*f.view)->setText(QStringLiteral("shell"));
  EXPECT_TRUE(f.front()->isAncestorOf(f.editor));
  testing::search_field(*f.view)->setText(QString());
  EXPECT_TRUE(testing::page_widget(*f.view, 1)->isAncestorOf(f.editor));
}

// A row's title and description are painted by one widget: they name and describe its
// control for a screen reader, wrap in a narrow row and follow a refresh.
TEST(SettingsView, RowTextsNameTheirControlWrapAndFollowARefresh) {
  ViewFixture f;
  QWidget* page = testing::page_widget(*f.view, 0);
  auto* toggle = ui::find_element<shared::Switch>(page, "setting-switch");
  auto* texts = toggle ? ui::find_element(toggle->parentWidget(), "setting-texts") : nullptr;
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->accessibleName(), "Compact mode");
  EXPECT_EQ(toggle->accessibleName(), "Compact mode");
  EXPECT_EQ(texts->accessibleDescription(), "Tighter spacing in lists");
  EXPECT_EQ(toggle->accessibleDescription(), "Tighter spacing in lists");
  QApplication::processEvents();
  const int one_line = QFontMetrics(texts->font()).height();
  EXPECT_GE(texts->height(), texts->heightForWidth(texts->width()));
  EXPECT_GT(texts->heightForWidth(texts->width()), one_line) << "the description stands under the title";
  EXPECT_GT(texts->heightForWidth(60), texts->heightForWidth(texts->width())) << "a narrow row wraps";
  EXPECT_LE(texts->minimumSizeHint().width(), texts->sizeHint().width());

  f.values.compact_help = QStringLiteral("Less room between rows");
  f.refresh();
  EXPECT_EQ(testing::page_builds(*f.view, 0), 1);
  EXPECT_EQ(texts->accessibleDescription(), "Less room between rows");
  EXPECT_EQ(toggle->accessibleDescription(), "Less room between rows");
  const int described = texts->heightForWidth(texts->width());
  f.values.compact_help.clear();
  f.refresh();
  EXPECT_TRUE(toggle->accessibleDescription().isEmpty());
  EXPECT_LT(texts->heightForWidth(texts->width()), described);
  // Search still finds the row by its description's words once they are back.
  f.values.compact_help = QStringLiteral("Less room between rows");
  f.refresh();
  testing::search_field(*f.view)->setText(QStringLiteral("room between"));
  EXPECT_EQ(shown_rows(f.front()), std::vector<std::string>{"settings.appearance.compact"});
}

// A page rebuilt without the editor's row hands the editor back to its owner instead of
// deleting it with the old widgets; it moves in again when its row returns.
TEST(SettingsView, AnEditorNoRebuiltPageShowsGoesBackToItsOwner) {
  struct Case {
    const char* name;
    std::function<void(ViewFixture&)> leave;
    std::function<void(ViewFixture&)> come_back;
  };
  const Case cases[] = {
      {"search results without its row",
       [](ViewFixture& f) {
         testing::search_field(*f.view)->setText(QStringLiteral("shell"));
         ASSERT_TRUE(f.front()->isAncestorOf(f.editor));
         testing::search_field(*f.view)->setText(QStringLiteral("size"));
       },
       [](ViewFixture& f) { testing::search_field(*f.view)->setText(QString()); }},
      {"its page without its row",
       [](ViewFixture& f) {
         f.values.shell_row = false;
         f.refresh();
       },
       [](ViewFixture& f) {
         f.values.shell_row = true;
         f.refresh();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget owner;
    ViewFixture f;
    f.editor->setParent(&owner);
    f.view->show_category(1);
    ASSERT_TRUE(testing::page_widget(*f.view, 1)->isAncestorOf(f.editor));
    QPointer<QWidget> editor(f.editor);
    c.leave(f);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* const live = editor.data();
    ASSERT_TRUE(live) << "deleted with the page it was lent to";
    EXPECT_EQ(live->parentWidget(), &owner);
    EXPECT_FALSE(live->isVisibleTo(&owner));
    EXPECT_EQ(f.editor->text(), "/bin/zsh");
    c.come_back(f);
    EXPECT_TRUE(testing::page_widget(*f.view, 1)->isAncestorOf(f.editor));
    EXPECT_TRUE(f.editor->isVisibleTo(testing::page_widget(*f.view, 1)));
  }
}

// Install, which a press turns into Remove by building the pages again.
SettingElement install_button(bool& installed, const std::function<void()>& refresh) {
  SettingElement button;
  button.make = [&installed, &refresh] {
    auto* b = new QPushButton(installed ? QStringLiteral("Remove") : QStringLiteral("Install"));
    b->setObjectName(installed ? QStringLiteral("remove") : QStringLiteral("install"));
    b->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(b, &QPushButton::clicked, [&installed, &refresh] {
      installed = !installed;
      refresh();
    });
    return b;
  };
  return button;
}

// A button that another control replaces once pressed, as Install gives way to Remove: the
// keyboard stays at that place in the page.
TEST(SettingsView, AReplacedButtonHandsTheFocusToWhatStandsInItsPlace) {
  QWidget window;
  SettingsView* view = new SettingsView("settings-categories", &window);
  bool installed = false;
  std::function<void()> refresh;
  auto pages = [&] {
    SettingElement button = install_button(installed, refresh);
    SettingElement after;
    after.make = [] {
      auto* b = new QPushButton(QStringLiteral("Check"));
      b->setObjectName(QStringLiteral("check"));
      b->setFocusPolicy(Qt::StrongFocus);
      return b;
    };
    const std::string key = installed ? "cli.remove" : "cli.install";
    return std::vector<SettingPage>{
        {"cli",
         "CLI",
         "icons/terminal.svg",
         {{"Command", "", {{key, "", "", {}, button, {}, {}}, {"check", "", "", {}, after, {}, {}}}}}}};
  };
  refresh = [&] { view->set_pages(pages()); };
  window.resize(800, 600);
  view->resize(800, 600);
  refresh();
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* install = view->findChild<QPushButton*>(QStringLiteral("install"));
  ASSERT_NE(install, nullptr);
  install->setFocus();
  QTest::keyClick(install, Qt::Key_Space);
  ASSERT_TRUE(installed);
  ASSERT_TRUE(QTest::qWaitFor([&] { return id_of(QApplication::focusWidget()) == "remove"; }, 2000))
      << id_of(QApplication::focusWidget());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(id_of(QApplication::focusWidget()), "check");
}

// The same far down a page taller than its view: the new control is scrolled into view,
// not left below the fold while the page starts again at its top.
TEST(SettingsView, AReplacedButtonBelowTheFoldStaysInView) {
  QWidget window;
  SettingsView* view = new SettingsView("settings-categories", &window);
  bool installed = false;
  std::function<void()> refresh;
  auto pages = [&] {
    std::vector<SettingRow> rows;
    for (int i = 0; i < 30; ++i) {
      SettingElement filler;
      filler.make = [] { return new QLabel(QStringLiteral("filler")); };
      rows.push_back({"filler." + std::to_string(i), "", "", {}, filler, {}, {}});
    }
    SettingElement button = install_button(installed, refresh);
    rows.push_back({installed ? "cli.remove" : "cli.install", "", "", {}, button, {}, {}});
    return std::vector<SettingPage>{{"cli", "CLI", "icons/terminal.svg", {{"Command", "", std::move(rows)}}}};
  };
  refresh = [&] { view->set_pages(pages()); };
  window.resize(800, 300);
  view->resize(800, 300);
  refresh();
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* install = view->findChild<QPushButton*>(QStringLiteral("install"));
  ASSERT_NE(install, nullptr);
  install->setFocus(Qt::TabFocusReason);
  QTest::keyClick(install, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return id_of(QApplication::focusWidget()) == "remove"; }, 2000));
  QWidget* remove = QApplication::focusWidget();
  auto* area = qobject_cast<QScrollArea*>(remove->parentWidget());
  for (QWidget* w = remove; w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
  ASSERT_NE(area, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QRect shown(remove->mapTo(area->viewport(), QPoint(0, 0)), remove->size());
        return area->viewport()->rect().contains(shown);
      },
      2000));
}

}  // namespace
}  // namespace korvane::settings_panel

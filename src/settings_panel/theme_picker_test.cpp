/*
 * Drives the theme pickers as real widgets over a settings store in a temporary directory and
 * checks what is stored, notified, laid out and painted. The page tests go through Page: settings
 * first, then render, then cards looked up by element id; a change of settings shows only after
 * another render. Two tests build a single card instead, to paint it off screen or to force it
 * narrower than its name. The last test leaves the pickers aside and follows the settings runtime
 * from a changed setting to the application palette and the notice of a failed save.
 */
#include "settings_panel/theme_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "shared/qt_theme.h"
#include "settings/qt/settings_runtime.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "settings/testing/wait_for_saves.h"
#include "settings_panel/testing/theme_card_watch.h"
#include "settings/qt/testing/settings_runtime_watch.h"

namespace korvane::settings_panel {
namespace {

// Members are destroyed in reverse order: the view goes first, while the context and store it was
// built with still stand, and the temporary directory goes last.
struct Page {
  testsupport::TempDir dir;
  std::shared_ptr<settings::SettingsStore> store = settings::load_settings(dir.path() / "settings.json").store;
  settings::AppContext context;
  std::unique_ptr<QWidget> view;
  // Builds the new pickers from the settings as they are now, then deletes the earlier ones. Card
  // pointers taken before a second call dangle and must be looked up again.
  void render() {
    view.reset(render_terminal_theme_pickers(settings::settings_snapshot(*store)->terminal_theme, store, context));
    view->resize(900, 700);
    view->show();
  }
  // Finds the same widget as card(), since a card is itself the radio button. Ids carry no
  // appearance, so a theme id must be unique over both pickers.
  QRadioButton* radio(std::string_view theme_id) {
    return ui::find_element<QRadioButton>(view.get(), "terminal-theme-" + std::string(theme_id));
  }
  QWidget* card(std::string_view theme_id) {
    return ui::find_element(view.get(), "terminal-theme-" + std::string(theme_id));
  }
};

TEST(ThemePicker, ShowsBothPickersWithTheirCards) {
  Page page;
  page.render();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.view.get()));
  for (bool dark : {false, true}) {
    auto* area = ui::find_element(page.view.get(), scheme_element_id("terminal-themes", dark));
    ASSERT_TRUE(area) << dark;
    EXPECT_TRUE(ui::find_element<QScrollArea>(area, scheme_element_id("terminal-themes-scroll", dark)));
    auto* group = ui::find_element(area, scheme_element_id("terminal-theme-group", dark));
    ASSERT_TRUE(group);
    auto radios = group->findChildren<QRadioButton*>();
    EXPECT_EQ(radios.size(), 10);
    // Each appearance is its own radio group, so one card is checked in the light picker and one
    // in the dark, not one over both.
    EXPECT_EQ(std::count_if(radios.begin(), radios.end(), [](auto* r) { return r->isChecked(); }), 1);
  }
  EXPECT_TRUE(page.radio("korvane-light")->isChecked());
  EXPECT_TRUE(page.radio("korvane-dark")->isChecked());
  std::set<QString> ids;
  for (const auto& theme : settings::TERMINAL_THEMES) {
    ASSERT_TRUE(page.card(theme.id)) << theme.id;
    ids.insert(page.card(theme.id)->objectName());
  }
  // The set drops repeated names: two pickers of 10 cards give 20 only if no two cards share an
  // element id.
  EXPECT_EQ(ids.size(), 20u);
  // The light picker lists light themes only, in table order.
  auto* light = ui::find_element(page.view.get(), "terminal-theme-group-light");
  EXPECT_TRUE(ui::find_element(light, "terminal-theme-everforest-light"));
  EXPECT_FALSE(ui::find_element(light, "terminal-theme-nord"));
}

TEST(ThemePicker, ClickStoresOnlyThatAppearancesId) {
  Page page;
  // Set before render, because the pickers read the settings only while they are built.
  settings::update_settings(*page.store, [](settings::AppSettings& s) { s.terminal_theme.light = "dracula"; });
  page.render();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.view.get()));
  EXPECT_TRUE(page.radio("korvane-light")->isChecked()) << "a dark id stored as light shows the default";
  // Showing the default does not repair the setting: the stored id stays until the user chooses a
  // light theme.
  EXPECT_EQ(page.store->record().terminal_theme.light, "dracula");

  int notified = 0;
  // Observed only from here on, so the update at the top of the test is not counted.
  page.store->observe([&] { ++notified; });
  QWidget* card = page.card("solarized-dark");
  // Clicks 4 pixels in from the top right corner, (196, 4) on a card 200 wide, to show that the
  // whole card takes the click.
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 4, 4));
  EXPECT_EQ(page.store->record().terminal_theme.dark, "solarized-dark");
  EXPECT_EQ(page.store->record().terminal_theme.light, "dracula");
  EXPECT_EQ(notified, 1);
  page.render();
  EXPECT_TRUE(page.radio("solarized-dark")->isChecked());
  EXPECT_TRUE(page.radio("korvane-light")->isChecked());

  page.radio("solarized-dark")->click();  // chosen again: nothing written
  EXPECT_EQ(notified, 1);
  // This card is already checked, but only as the default standing in for the stored "dracula".
  // Its click is therefore a real change, and the count goes from 1 to 2.
  page.radio("korvane-light")->click();
  EXPECT_EQ(page.store->record().terminal_theme.light, "korvane-light");
  EXPECT_EQ(notified, 2);
}

TEST(ThemePicker, KeysChooseTheFocusedCard) {
  struct Case {
    const char* name;
    Qt::Key key;
    const char* focused;
    const char* chosen;
  };
  // The arrow case expects the choice to move along with the focus: Down from korvane-dark lands
  // on the next dark card and stores it without a further key.
  for (const Case& c : {Case{"space", Qt::Key_Space, "nord", "nord"}, Case{"enter", Qt::Key_Return, "nord", "nord"},
                        Case{"arrow down", Qt::Key_Down, "korvane-dark", "solarized-dark"}}) {
    // A new page for each case, so that a theme chosen by one key cannot pass for the result of
    // the next.
    Page page;
    page.render();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.view.get()));
    // A widget gets the keyboard focus only in the active window, so this comes before setFocus.
    page.view->activateWindow();
    QWidget* card = page.card(c.focused);
    card->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(card->accessibleName().isEmpty(), false) << c.name;
    QTest::keyClick(card, c.key);
    EXPECT_EQ(page.store->record().terminal_theme.dark, c.chosen) << c.name;
    EXPECT_EQ(page.store->record().terminal_theme.light, "korvane-light") << c.name;
  }
}

// Whether some pixel of the image is within a small distance of the colour: text is
// anti-aliased, so its strokes come near their colour rather than on it.
bool draws_near(const QImage& image, QRgb want) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb got = image.pixel(x, y);
      // The distance is the sum of the three channel differences. Channels off by 6, 5 and 4 give
      // 15 and match; 8 off in each gives 24 and does not.
      if (std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) + std::abs(qBlue(got) - qBlue(want)) <
          24)
        return true;
    }
  return false;
}

TEST(ThemePicker, CardPreviewDrawsInTheThemesColours) {
  settings::AppContext context;
  const settings::TerminalTheme& theme = *settings::find_terminal_theme("gruvbox-light");
  // The theme is also passed as the current one, so the chosen card is painted. The store pointer
  // is empty, as nothing is clicked here.
  std::unique_ptr<QWidget> card(render_terminal_theme_item(theme, theme, {}, context));
  card->resize(card->sizeHint());
  QImage image(card->size(), QImage::Format_RGB32);
  // Magenta marks what nobody painted: any of it found inside the preview later is a pixel that
  // was left out.
  image.fill(Qt::magenta);
  card->render(&image);
  // The preview box: where the theme's background is drawn.
  QRect box;
  // Grows the box pixel by pixel to the smallest rectangle around all pixels of exactly the
  // background colour, so the test needs no knowledge of the card's margins.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == qRgb(0xfb, 0xf1, 0xc7)) box |= QRect(x, y, 1, 1);
  ASSERT_FALSE(box.isEmpty()) << "the background";
  const QImage preview = image.copy(box);
  for (QRgb colour : {qRgb(0x98, 0x97, 0x1a), qRgb(0x45, 0x85, 0x88), qRgb(0x3c, 0x38, 0x36), qRgb(0x68, 0x9d, 0x6a)})
    EXPECT_TRUE(draws_near(preview, colour)) << std::hex << colour;
  // Clear of the rounded corners, every pixel of the box is drawn.
  const int corner = int(std::ceil(shared::kit_radius(context.kit, "radius")));
  EXPECT_FALSE(draws_near(preview.copy(preview.rect().adjusted(corner, 0, -corner, 0)), qRgb(0xff, 0x00, 0xff)))
      << "nothing left undrawn inside";
}

TEST(ThemePicker, BadgeIsSquareWithoutCornerRadius) {
  Page page;
  page.context.kit.installed_light["radius"] = 0;
  page.render();
  // The default light theme is used because only the chosen card has badge colours.
  auto* card = dynamic_cast<ThemeCard*>(page.card("korvane-light"));
  ASSERT_TRUE(card);
  EXPECT_EQ(testing::badge_radius(*card), 0.0);
  page.context.kit.installed_light["radius"] = 6;
  page.render();
  // Rendering deleted the earlier card, so the pointer is fetched anew.
  card = dynamic_cast<ThemeCard*>(page.card("korvane-light"));
  ASSERT_TRUE(card);
  EXPECT_GT(testing::badge_radius(*card), 0.0);
}

// Where the pickers side by side would cut the names, they stand one over the other across
// the whole width: beside or stacked, every card draws its name whole.
TEST(ThemePicker, PickersStandSideBySideWhileTheNamesFitElseOneOverTheOther) {
  for (const auto& [width, beside] : {std::pair(900, true), std::pair(300, false)}) {
    SCOPED_TRACE(width);
    Page page;
    page.render();
    // render() has already laid the page out 900 wide, so the 300 case also covers the change from
    // side by side to stacked.
    page.view->resize(width, 900);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.view.get()));
    QApplication::processEvents();
    QWidget* light = ui::find_element(page.view.get(), "terminal-themes-light");
    QWidget* dark = ui::find_element(page.view.get(), "terminal-themes-dark");
    ASSERT_TRUE(light && dark);
    // Both directions are checked in both cases: beside must not also be below, and stacked must
    // not also be shifted right.
    EXPECT_EQ(dark->x() > light->geometry().right(), beside);
    EXPECT_EQ(dark->y() > light->geometry().bottom(), !beside);
    // right() is the last column inside a rectangle, so in a view 300 wide the limit is 299.
    EXPECT_LE(std::max(light->geometry().right(), dark->geometry().right()), page.view->width() - 1);
    for (const auto& theme : settings::TERMINAL_THEMES) {
      auto* card = dynamic_cast<ThemeCard*>(page.card(theme.id));
      ASSERT_TRUE(card);
      EXPECT_EQ(card->shown_name(), testing::name(*card));
    }
  }
}

// A card narrower than its name needs: the pickers keep theirs wider, one alone can be.
TEST(ThemePicker, LongNamesAreCutAndTheBadgeStaysWhole) {
  Page page;
  std::unique_ptr<QWidget> made(render_terminal_theme_item(*settings::find_terminal_theme("rose-pine-dawn"),
                                                           *settings::find_terminal_theme("korvane-light"), page.store,
                                                           page.context));
  auto* card = dynamic_cast<ThemeCard*>(made.get());
  ASSERT_TRUE(card);
  card->resize(110, card->sizeHint().height());
  card->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(card));
  const QRect badge = card->badge_rect();
  EXPECT_EQ(badge.width(), badge.height());
  // The side is 1.25 rem rounded to whole pixels: a rem of 16 gives 20, one of 15 gives 18.75 and
  // so 19.
  EXPECT_EQ(badge.width(), int(std::lround(1.25 * shared::kit_rem(page.context.kit))));
  EXPECT_TRUE(card->rect().contains(badge));
  // Makes sure that 110 pixels really are too few for this name; otherwise the ellipsis below
  // would prove nothing.
  EXPECT_LT(card->name_rect().width(), card->fontMetrics().horizontalAdvance(testing::name(*card)));
  EXPECT_LE(card->name_rect().right(), badge.left());
  EXPECT_TRUE(card->shown_name().endsWith(QChar(0x2026))) << card->shown_name().toStdString();
}

TEST(SettingsRuntime, AppliesOnChangeAndReportsFailedSaves) {
  testsupport::TempDir dir;
  auto store = settings::load_settings(dir.path() / "settings.json").store;
  std::vector<QString> notices;
  settings::ApplyHooks hooks;
  hooks.system_dark = [] { return false; };
  hooks.notify = [&](const QString& text) { notices.push_back(text); };
  settings::SettingsRuntime runtime(store, hooks);
  EXPECT_EQ(settings::terminal_theme_in_force(runtime.context()).id, "korvane-light") << "before the first application";
  runtime.apply();
  EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor(Qt::white));
  // No second apply() here: the runtime has to follow the store by itself.
  settings::update_settings(*store, [](settings::AppSettings& s) { s.appearance = settings::Appearance::Dark; });
  EXPECT_TRUE(runtime.context().kit.dark_mode);
  EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor(0x1e, 0x1e, 0x1f));
  // The base style's raised edges (the tab bar's base line) are no white line on it.
  EXPECT_EQ(qApp->palette().color(QPalette::Light), QColor(0x1e, 0x1e, 0x1f));
  EXPECT_EQ(runtime.context().active_terminal_theme.get().value()->id, "korvane-dark");

  bool system_dark = false;
  // Swaps the hook for one that reads the local flag, so the test can turn the desktop dark later.
  settings::testing::hooks(runtime).system_dark = [&] { return system_dark; };
  settings::update_settings(*store, [](settings::AppSettings& s) { s.appearance = settings::Appearance::System; });
  EXPECT_FALSE(runtime.context().kit.dark_mode);
  system_dark = true;
  QWidget window;
  window.show();
  QEvent theme_change(QEvent::ThemeChange);
  // Changing the flag tells nobody; the event is what makes the runtime ask the hook again. The
  // window had to be shown first, as it has no window handle before that.
  QCoreApplication::sendEvent(window.windowHandle(), &theme_change);
  EXPECT_TRUE(runtime.context().kit.dark_mode) << "the desktop turned dark";

  // Saves still under way must end first, or one of them could write the settings file again after
  // it is removed.
  settings::testing::wait_for_saves(*store);
  std::filesystem::remove(dir.path() / "settings.json");
  // A directory that is not empty now stands at the settings path, so the next save cannot put its
  // file there.
  std::filesystem::create_directories(dir.path() / "settings.json" / "x");
  settings::update_settings(*store, [](settings::AppSettings& s) { s.compose_pane = true; });
  EXPECT_TRUE(notices.empty()) << "the save runs in the background";
  // The failure is known only once the background save has ended; one failed save gives one
  // notice.
  settings::testing::wait_for_saves(*store);
  EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
}  // namespace korvane::settings_panel

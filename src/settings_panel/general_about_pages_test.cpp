// The General and About pages over a real store, with the lock and the updater as the
// sources the workspace would hand the tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "settings/app_theme.h"
#include "settings_panel/about_texts.h"
#include "settings_panel/categories.h"
#include "settings_panel/settings_panel.h"
#include "settings_panel/settings_view.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/kit_style.h"
#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "shared/testing/drawn_text.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "update/update_status.h"
#include "settings/testing/wait_for_saves.h"
#include "settings_panel/testing/settings_pages.h"
#include "shared/input.h"
#include "settings_panel/testing/settings_view_watch.h"
#include "settings_panel/testing/settings_panel_watch.h"

namespace korvane::settings_panel {
namespace {

// These index SETTINGS_CATEGORIES as well as the panel's pages, so reordering the categories means
// changing them. The first test asserts the id behind the General index.
constexpr int kGeneral = 8;
constexpr int kAbout = 9;

// A shown window holding a panel over a store in a temporary directory. The members' order
// matters: the store is loaded from a path inside dir, and the panel is created as a child of
// window, so dir and window must come first.
struct PanelFixture {
  testsupport::TempDir dir;
  std::shared_ptr<settings::SettingsStore> store = settings::load_settings(dir.path() / "settings.json").store;
  QWidget window;
  SettingsPanel* panel = new SettingsPanel(store, nullptr, nullptr, &window);
  AppLockRowState lock;
  std::function<void()> lock_changed;
  PanelFixture() {
    window.resize(1100, 720);
    panel->resize(1100, 720);
    window.show();
    // The lock is handed over as two functions: one reads the present state, the other subscribes
    // to changes and returns the function that unsubscribes.
    panel->set_app_lock_status({[this] { return lock; },
                                [this](std::function<void()> changed) -> std::function<void()> {
                                  // Only one subscriber is kept; a second would replace the first.
                                  lock_changed = std::move(changed);
                                  return [this] { lock_changed = nullptr; };
                                }});
  }
  ~PanelFixture() {
    // The panel goes first, while lock and lock_changed still exist. Left to its parent window it
    // would outlive both, since members die in reverse order of declaration, and its unsubscriber
    // writes to lock_changed. Deleting it here also takes it off the window's list of children, so
    // it is not deleted twice.
    delete panel;
    // Saves still under way need the directory, which is removed only when the members are
    // destroyed after this body.
    settings::testing::wait_for_saves(*store);
  }
  void set_lock(AppLockRowState state) {
    // The state is replaced before the callback runs, because the panel reads it back through the
    // reader function.
    lock = state;
    if (lock_changed) lock_changed();
  }
  // The returned widget may be replaced when the panel renders again, so tests that change a
  // setting or a source ask for it anew.
  QWidget* show(int category) {
    panel->show_category(std::size_t(category));
    return testing::page_widget(testing::view(*panel), category);
  }
  const SettingGroup& group(int category, std::size_t index) const {
    return testing::pages(testing::view(*panel))[std::size_t(category)].groups.at(index);
  }
};

// A source whose snapshot the test sets, telling the panel as the updater would.
class FakeUpdates : public update::UpdateStatusSource {
 public:
  update::UpdateStatusSnapshot now;
  std::function<void()> changed;
  update::UpdateStatusSnapshot snapshot() const override { return now; }
  // Holds a single observer and hands out the same id each time, which is why unobserve can ignore
  // its argument.
  std::uint64_t observe(std::function<void()> fn) override {
    changed = std::move(fn);
    return 1;
  }
  void unobserve(std::uint64_t) override { changed = nullptr; }
  void set(update::UpdateStatusSnapshot s) {
    // The new snapshot must be in place before the observer is told, since the observer fetches it
    // through snapshot().
    now = std::move(s);
    if (changed) changed();
  }
};

// Gives null for a button that exists but is hidden as well as for one that is missing. Visibility
// is judged relative to the page, so a hidden ancestor above the page does not matter.
shared::Button* button(QWidget* page, std::string_view id) {
  auto* b = ui::find_element<shared::Button>(page, id);
  return b && b->isVisibleTo(page) ? b : nullptr;
}

TEST(GeneralPage, TheLockRowFollowsTheLock) {
  i18n::set_locale("en");
  PanelFixture f;
  ASSERT_EQ(SETTINGS_CATEGORIES[kGeneral].id, "application");
  // The lock's three values are, in order, on, busy and present. The text and the buttons follow
  // from the first, the enabled state from all three.
  struct Case {
    const char* name;
    AppLockRowState lock;
    const char* text;
    std::vector<std::string_view> buttons;
    bool enabled;
  };
  // "no lock" and "off" show the same text and button and differ only in present, which decides
  // whether Enable can be clicked. "read failed" has the same values as "on", and "loading" the
  // same as "on, saving".
  const Case cases[] = {
      {"no lock", {}, "App lock is off", {"app-lock-enable"}, false},
      {"loading", {true, true, true}, "App lock is on", {"app-lock-now", "app-lock-change", "app-lock-disable"}, false},
      {"read failed",
       {true, false, true},
       "App lock is on",
       {"app-lock-now", "app-lock-change", "app-lock-disable"},
       true},
      {"off", {false, false, true}, "App lock is off", {"app-lock-enable"}, true},
      {"on, saving",
       {true, true, true},
       "App lock is on",
       {"app-lock-now", "app-lock-change", "app-lock-disable"},
       false},
      {"on", {true, false, true}, "App lock is on", {"app-lock-now", "app-lock-change", "app-lock-disable"}, true},
  };
  // One panel goes through all the cases, so each step also tests the change from the state before
  // it, such as from on with three buttons to off with one.
  for (const auto& c : cases) {
    f.set_lock(c.lock);
    QWidget* page = f.show(kGeneral);
    ASSERT_TRUE(page) << c.name;
    auto* state = ui::find_element<QLabel>(page, "app-lock-state");
    ASSERT_TRUE(state) << c.name;
    EXPECT_EQ(state->text(), c.text) << c.name;
    int shown = 0;
    // Every id is looked up in every case, so a button left over from the previous state fails the
    // test just as a missing one does.
    for (auto id : {"app-lock-enable", "app-lock-now", "app-lock-change", "app-lock-disable"}) {
      const bool wanted = std::find(c.buttons.begin(), c.buttons.end(), id) != c.buttons.end();
      auto* b = button(page, id);
      EXPECT_EQ(b != nullptr, wanted) << c.name << " " << id;
      if (b) {
        ++shown;
        EXPECT_EQ(b->isEnabled(), c.enabled) << c.name << " " << id;
      }
    }
    EXPECT_EQ(shown, int(c.buttons.size()));
    // Group 1 is the lock's. While on it has the status, idle and CLI rows; while off only the
    // status row.
    EXPECT_EQ(f.group(kGeneral, 1).rows.size(), c.lock.on ? 3u : 1u) << c.name << ": idle and CLI only while on";
  }
  // What Disable opens: workspace/shell/workspace_settings_pages_test.cpp.
}

// A line of text as drawn over a plain background: its rows, its baseline, its colour (the
// pixel farthest from the background) and the weight of its strokes (the mean length of its
// ink's runs along a row).
struct DrawnLine {
  int top = 0;
  int bottom = 0;
  int baseline = 0;
  QColor ink;
  double stroke = 0;
};

// The sum of the three channel differences: 0 for equal colours, 765 between black and white.
// Alpha is ignored.
int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The lines of text within `area` of the window as it is drawn, top to bottom.
std::vector<DrawnLine> drawn_lines(QWidget& window, const QRect& area) {
  const QImage image = window.grab(area).toImage();
  // The top left pixel stands for the whole background, so the area must begin on a pixel without
  // ink.
  const QColor background = image.pixelColor(0, 0);
  // Scans whole rows for the pixel that differs most from the background. With no ink in them it
  // returns the background itself.
  const auto farthest = [&](int top, int bottom) {
    QColor ink = background;
    for (int y = top; y <= bottom; ++y)
      for (int x = 0; x < image.width(); ++x)
        if (distance(image.pixelColor(x, y), background) > distance(ink, background)) ink = image.pixelColor(x, y);
    return ink;
  };
  // Pixels count as ink only beyond half the strongest difference in the area, which leaves out
  // the faint edges of smoothed letters. For black on white the limit is 382: grey 127, at 384, is
  // ink and grey 128, at 381, is not. In a blank area the limit is 0, nothing exceeds it and no
  // line is found.
  const int half = distance(farthest(0, image.height() - 1), background) / 2;
  std::vector<DrawnLine> lines;
  std::vector<int> ink_in_row(std::size_t(image.height()), 0);
  // Totals for the line being read, reset whenever a new line starts.
  int inked = 0, runs = 0;
  for (int y = 0; y < image.height(); ++y) {
    int row_inked = 0, row_runs = 0;
    // x goes one step past the last column, so that a run touching the right edge is closed and
    // counted too.
    for (int x = 0, run = 0; x <= image.width(); ++x) {
      if (x < image.width() && distance(image.pixelColor(x, y), background) > half) {
        ++run;
      } else if (run) {
        row_inked += run;
        ++row_runs;
        run = 0;
      }
    }
    ink_in_row[std::size_t(y)] = row_inked;
    // A row or two left blank (below a "g"'s hairline) stays within its line.
    const bool continues = !lines.empty() && lines.back().bottom >= y - 3;
    // For a line whose last inked row is 10, ink in row 13 still belongs to it, while ink in row
    // 14 starts a new line.
    if (row_inked && !continues) {
      lines.push_back({y, y, y, {}, 0});
      inked = runs = 0;
    }
    if (!row_inked) continue;
    lines.back().bottom = y;
    inked += row_inked;
    runs += row_runs;
    // The mean over the line so far: 12 inked pixels in 4 runs give a stroke of 3. A row with ink
    // has at least one run, so the divisor is never zero here.
    lines.back().stroke = double(inked) / runs;
  }
  for (auto& line : lines) {
    // Colour and baseline need the line's full extent, which is known only after the scan above,
    // hence a second pass.
    line.ink = farthest(line.top, line.bottom);
    // The baseline: the last row of the letters' bodies, below which only descenders reach.
    int fullest = 0;
    for (int y = line.top; y <= line.bottom; ++y) fullest = std::max(fullest, ink_in_row[std::size_t(y)]);
    // Keeps the last row with at least a third of the fullest row's ink. If the fullest has 30
    // inked pixels, a row with 10 still counts and one with 9, as under a few descenders, does
    // not.
    for (int y = line.top; y <= line.bottom; ++y)
      if (ink_in_row[std::size_t(y)] * 3 >= fullest) line.baseline = y;
  }
  return lines;
}

// The widget's rectangle in the window's coordinates, the form that grabbing from the window
// needs.
QRect in_window(QWidget& window, QWidget* widget) {
  return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
}

// The lock's state and description sit in a row of their own making: they are drawn as the
// titled rows around them draw their titles and descriptions, in both themes.
TEST(GeneralPage, TheLockRowReadsAsTheRowsAroundIt) {
  i18n::set_locale("en");
  // Applying a theme changes the look of the whole application, so palette, font and style sheet
  // are kept here and put back at the end for the tests that follow.
  const QPalette palette = qApp->palette();
  const QFont font = qApp->font();
  const QString sheet = qApp->styleSheet();
  shared::ThemeKit theme;
  for (const bool dark : {false, true}) {
    theme.switch_mode(dark);
    shared::apply_kit_to_qt(theme);
    // Built after the theme is applied and anew for each mode, so no widget carries over colours
    // from the mode before.
    PanelFixture f;
    f.set_lock({false, false, true});
    QWidget* page = f.show(kGeneral);
    ASSERT_TRUE(page);
    // Pending layout and style events must run before positions are read and the window is
    // grabbed.
    QApplication::processEvents();
    const char* theme_name = dark ? "dark" : "light";
    // The row to compare with is found by its accessible name, which depends on the English locale
    // set above.
    QWidget* neighbour = nullptr;
    for (auto* texts : page->findChildren<QWidget*>("setting-texts"))
      if (texts->accessibleName() == "Sidebar widths") neighbour = texts;
    auto* state = ui::find_element<QLabel>(page, "app-lock-state");
    auto* lock_row = ui::find_element<QWidget>(page, "app-lock-status");
    ASSERT_TRUE(neighbour && state && lock_row);
    const auto theirs = drawn_lines(f.window, in_window(f.window, neighbour));
    // The row's texts, left of its buttons.
    const QRect row = in_window(f.window, lock_row);
    // As wide as the state label but as high as the whole row: it takes in the description below
    // and stops short of the buttons, whose labels would otherwise be read as text lines.
    const QRect texts(in_window(f.window, state).left(), row.top(), state->width(), row.height());
    const auto ours = drawn_lines(f.window, texts);
    // Exactly two lines on each side, a title and a description, are needed for the comparison by
    // index below. A text that wrapped would give three and stop the test here.
    ASSERT_EQ(theirs.size(), 2u) << theme_name;
    ASSERT_EQ(ours.size(), 2u) << theme_name;
    const char* what[] = {"title", "description"};
    for (std::size_t i = 0; i < 2; ++i) {
      // The allowance of 40 out of a possible 765 covers the slight differences that smoothing
      // makes in the darkest or lightest pixel.
      EXPECT_LT(distance(ours[i].ink, theirs[i].ink), 40)
          << what[i] << " in " << theme_name << ": " << ours[i].ink.name().toStdString() << " against "
          << theirs[i].ink.name().toStdString();
      // Stroke length tells weight apart: the mean run may differ by at most 15 percent, so a
      // neighbour's 2.0 allows 1.7 to 2.3.
      EXPECT_NEAR(ours[i].stroke, theirs[i].stroke, 0.15 * theirs[i].stroke) << what[i] << " in " << theme_name;
      // Both texts have capitals and ascenders: the same height above the baseline is the
      // same size of letters.
      EXPECT_EQ(ours[i].baseline - ours[i].top, theirs[i].baseline - theirs[i].top) << what[i] << " in " << theme_name;
    }
  }
  qApp->setStyleSheet(sheet);
  qApp->setFont(font);
  qApp->setPalette(palette);
}

// At a large interface font the lock row gives its description the room: beside the
// buttons only where the buttons stand whole on one line and leave the texts room for a few
// words a line, under them elsewhere. No button's label is cut or folded.
TEST(GeneralPage, TheLockRowGivesItsDescriptionTheRoomAndKeepsItsButtonsOnALine) {
  i18n::set_locale("en");
  const QPalette palette = qApp->palette();
  const QFont font = qApp->font();
  const QString sheet = qApp->styleSheet();
  shared::ThemeKit theme;
  for (const float size : {18.0f, 14.0f}) {
    // The size has to be set before the theme is applied below, because the rem-based measures
    // compared further down should follow it.
    theme.font_size = size;
    theme.switch_mode(false);
    shared::apply_kit_to_qt(theme);
    for (const int width : {1400, 995, 700}) {
      SCOPED_TRACE(std::to_string(int(size)) + " px font, " + std::to_string(width) + " px wide");
      PanelFixture f;
      f.window.resize(width, 720);
      f.panel->resize(width, 720);
      // The on state is used because it shows three buttons, the most this row ever has to fit.
      f.set_lock({true, false, true});
      QWidget* page = f.show(kGeneral);
      ASSERT_TRUE(page);
      QApplication::processEvents();
      auto* row = ui::find_element<QWidget>(page, "app-lock-status");
      auto* state = ui::find_element<QLabel>(page, "app-lock-state");
      ASSERT_TRUE(row && state);
      // The description has no element id, so it is recognised by its localized text.
      QLabel* description = nullptr;
      for (auto* label : row->findChildren<QLabel*>())
        if (label->text() == i18n::localize("app_lock.description")) description = label;
      ASSERT_TRUE(description);
      const QRect texts(description->mapTo(row, QPoint(0, 0)), description->size());
      // one_line gathers the width the buttons would need side by side; top remembers the previous
      // button's upper edge, with -1 before the first.
      int one_line = 0, top = -1;
      bool on_a_line = true;
      std::vector<QRect> placed;
      for (auto* b : row->findChildren<shared::Button*>()) {
        if (!b->isVisibleTo(row)) continue;
        EXPECT_EQ(testsupport::drawn_lines(*b), QStringList{b->text()}) << "the label drawn whole on one line";
        const QRect at(b->mapTo(row, QPoint(0, 0)), b->size());
        placed.push_back(at);
        one_line += b->sizeHint().width();
        // Buttons share a line when their upper edges agree, so one differing from its predecessor
        // means that they fold.
        if (top >= 0 && at.top() != top) on_a_line = false;
        top = at.top();
      }
      ASSERT_EQ(placed.size(), 3u);
      // Three buttons have two gaps between them, each 0.75 rem, the same spacing that the row's
      // flow layout is built with.
      one_line += 2 * shared::kit_style().px(0.75);
      // Tested in one direction only: with less room than this the buttons may fold, and nothing
      // is asked of them.
      if (row->width() >= one_line) {
        EXPECT_TRUE(on_a_line) << "the buttons fold with room for one line";
      }
      // The layout's choice is read from the geometry: the buttons stand beside the texts if the
      // first starts to the right of the description's right edge.
      const bool beside = placed.front().left() > texts.right();
      if (beside) {
        EXPECT_TRUE(on_a_line);
        // The same floor that LockTexts sets: ten rem, or the description's own preferred width
        // where that is smaller.
        EXPECT_GE(texts.width(), std::min(description->sizeHint().width(), shared::kit_style().px(10)));
      } else {
        for (const QRect& at : placed) EXPECT_GT(at.top(), texts.bottom()) << "under the description";
      }
    }
  }
  qApp->setStyleSheet(sheet);
  qApp->setFont(font);
  qApp->setPalette(palette);
}

// Passes the channels on as fractions from 0 to 1 and leaves alpha at its default.
float contrast(const QColor& a, const QColor& b) {
  const auto rgba = [](const QColor& c) { return shared::Rgba{float(c.redF()), float(c.greenF()), float(c.blueF())}; };
  return settings::contrast_ratio(rgba(a), rgba(b));
}

// An off switch ("Minimize to tray on close", off by default) stands out from the page: its
// track's edge and its knob each have at least 3:1 contrast against it, in both themes.
TEST(GeneralPage, AnOffSwitchIsSeenOnThePage) {
  i18n::set_locale("en");
  const QPalette palette = qApp->palette();
  const QFont font = qApp->font();
  const QString sheet = qApp->styleSheet();
  shared::ThemeKit theme;
  for (const bool dark : {false, true}) {
    theme.switch_mode(dark);
    shared::apply_kit_to_qt(theme);
    PanelFixture f;
    QWidget* page = f.show(kGeneral);
    ASSERT_TRUE(page);
    QApplication::processEvents();
    const char* theme_name = dark ? "dark" : "light";
    shared::Switch* to_tray = nullptr;
    // Rows share one object name, so the wanted one is told by its settingKey property, and the
    // switch is then looked up inside that row alone.
    for (QWidget* row : page->findChildren<QWidget*>("setting-row"))
      if (row->property("settingKey").toString() == "settings.window.close_to_tray")
        to_tray = ui::find_element<shared::Switch>(row, "setting-switch");
    ASSERT_TRUE(to_tray);
    ASSERT_FALSE(to_tray->isChecked());
    const QImage image = f.window.grab(in_window(f.window, to_tray)).toImage();
    // The corner of the grabbed area lies outside the track with its rounded ends, so this pixel
    // shows the page behind the switch.
    const QColor page_colour = image.pixelColor(0, 0);
    // The track stands at the switch's left, 2.25 rem wide and 1.25 rem high, vertically
    // centred; its top edge is read above its middle, clear of the rounded ends.
    const int high = shared::kit_style().px(1.25);
    // In an image 24 pixels high with a 20 pixel track, top is 2 and middle is 12, and the knob is
    // read at x 11, y 12.
    const int top = (image.height() - high) / 2;
    const int middle = top + high / 2;
    const int across = 1 + shared::kit_style().px(2.25) / 2;
    float edge = 0;
    // Takes the strongest contrast anywhere above the middle, so the edge need not fall on one
    // exact row.
    for (int y = 0; y < middle; ++y) edge = std::max(edge, contrast(image.pixelColor(across, y), page_colour));
    EXPECT_GE(edge, 3.0f) << "the track's edge in " << theme_name;
    // While off the knob rests at the track's left end, so its centre lies half a track height in
    // from that end.
    const QColor knob = image.pixelColor(1 + high / 2, middle);
    EXPECT_GE(contrast(knob, page_colour), 3.0f) << "the knob in " << theme_name << ": " << knob.name().toStdString();
  }
  qApp->setStyleSheet(sheet);
  qApp->setFont(font);
  qApp->setPalette(palette);
}

TEST(GeneralPage, IdleMinutesRoundAndClampAndTheWidthsResetClearsAll) {
  i18n::set_locale("en");
  PanelFixture f;
  f.set_lock({true, false, true});
  f.show(kGeneral);
  // Values as typed against what must be stored: 2.5 rounds up to 3, 2.4 down to 2, -3 is raised
  // to 0, and 5e9 is cut to 4294967295, the largest 32-bit unsigned number.
  struct Case {
    double typed;
    std::uint32_t stored;
  };
  for (const Case& c : {Case{2.5, 3}, Case{2.4, 2}, Case{-3, 0}, Case{5e9, 4294967295u}, Case{0, 0}}) {
    // A copy: the change renders again, which replaces the page's rows.
    const auto idle = std::get<NumberControl>(f.group(kGeneral, 1).rows.at(1).control);
    // Calls the control's own setter, so the conversion is tested without the input widget's range
    // getting in the way.
    idle.set(c.typed);
    EXPECT_EQ(f.store->record().app_lock_idle_minutes, c.stored) << c.typed;
  }

  QWidget* page = f.show(kGeneral);
  auto* reset = ui::find_element<shared::Button>(page, "sidebar-widths-reset");
  ASSERT_TRUE(reset);
  EXPECT_FALSE(reset->isEnabled()) << "nothing stored yet";
  // The widths are changed through the store rather than the page, so the button can become
  // enabled only if the panel notices the change.
  settings::update_settings(*f.store, [](settings::AppSettings& s) {
    s.sidebar_widths.left = 300;
    s.sidebar_widths.assistant = 500;
  });
  // Looked up again after the change, since the old pointer may belong to a row that was replaced.
  reset =
      ui::find_element<shared::Button>(testing::page_widget(testing::view(*f.panel), kGeneral), "sidebar-widths-reset");
  ASSERT_TRUE(reset->isEnabled());
  reset->click();
  EXPECT_EQ(f.store->record().sidebar_widths, settings::SidebarWidths{});
  reset =
      ui::find_element<shared::Button>(testing::page_widget(testing::view(*f.panel), kGeneral), "sidebar-widths-reset");
  EXPECT_FALSE(reset->isEnabled());

  // The lock's status row has no title, so it can match "unlock" only through its keywords. The
  // window group's first row must not match.
  testing::search_field(testing::view(*f.panel))->setText("unlock");
  const auto& results = testing::pages(testing::view(*f.panel))[kGeneral].groups;
  EXPECT_TRUE(row_matches(results[1].rows[0], "unlock")) << "the lock's rows answer its keywords";
  EXPECT_FALSE(row_matches(results[0].rows[0], "unlock"));
}

TEST(AboutPage, TheStatusRowShowsTheUpdaterAndItsOneButton) {
  i18n::set_locale("en");
  // A fixed light theme, so that the danger and muted tones compared by pixel below are the ones
  // the label is drawn in.
  shared::ThemeKit theme;
  theme.switch_mode(false);
  shared::apply_kit_to_qt(theme);
  PanelFixture f;
  auto updates = std::make_shared<FakeUpdates>();
  // The source still holds a default snapshot, which the page has to show as not checking.
  f.panel->set_update_status(updates);
  QWidget* page = f.show(kAbout);
  EXPECT_EQ(ui::find_element<QLabel>(page, "update-status")->text(), "Not checking for updates.");
  EXPECT_FALSE(button(page, "check-for-updates")) << "no button while off";
  EXPECT_EQ(ui::find_element<QLabel>(page, "about-version")->text().front(), 'v');
  EXPECT_TRUE(ui::find_element<QLabel>(page, "about-version")->toolTip().contains(" · "));

  update::UpdateStatusSnapshot available;
  available.state.kind = update::UpdateState::Kind::Available;
  available.release = "2.0.0";
  updates->set(available);
  page = testing::page_widget(testing::view(*f.panel), kAbout);
  EXPECT_EQ(ui::find_element<QLabel>(page, "update-status")->text(), "Korvane 2.0.0 is available.");
  EXPECT_TRUE(button(page, "download-update"));
  EXPECT_FALSE(button(page, "check-for-updates"));

  // Copied from the available snapshot to keep the release name. 1500 of 3000 gives the 50% in the
  // text, and the button stays in place but disabled.
  update::UpdateStatusSnapshot downloading = available;
  downloading.state.kind = update::UpdateState::Kind::Downloading;
  downloading.state.done = 1500;
  downloading.state.total = 3000;
  updates->set(downloading);
  page = testing::page_widget(testing::view(*f.panel), kAbout);
  EXPECT_EQ(ui::find_element<QLabel>(page, "update-status")->text(), "Downloading Korvane 2.0.0… 50%");
  ASSERT_TRUE(button(page, "check-for-updates"));
  EXPECT_FALSE(button(page, "check-for-updates")->isEnabled());
  downloading.state.done = 3000;
  updates->set(downloading);
  EXPECT_EQ(ui::find_element<QLabel>(testing::page_widget(testing::view(*f.panel), kAbout), "update-status")->text(),
            "Downloading Korvane 2.0.0… 100%");

  // A failed check in the same row is drawn in the danger colour, not the grey before it.
  update::UpdateStatusSnapshot failed;
  failed.state.kind = update::UpdateState::Kind::Failed;
  failed.state.error = "no route";
  updates->set(failed);
  auto* status = ui::find_element<QLabel>(testing::page_widget(testing::view(*f.panel), kAbout), "update-status");
  EXPECT_TRUE(status->text().contains("no route")) << status->text().toStdString();
  // The words alone would not reveal a tone left from the previous state, so the drawn pixels are
  // searched for the new colour and for the old one.
  EXPECT_GT(shared::testing::pixels_within(status, shared::tone_color("danger")), 0);
  EXPECT_EQ(shared::testing::pixels_within(status, shared::tone_color("muted"), 10), 0);

  // The channel and the automatic switch, which the updater reads, change the settings.
  EXPECT_EQ(f.group(kAbout, 0).rows.size(), 3u);
  page = f.show(kAbout);
  // Searches the current page on every call instead of keeping pointers, because each stored
  // change can replace the rows.
  const auto row = [&](const char* key) -> QWidget* {
    for (QWidget* r : testing::page_widget(testing::view(*f.panel), kAbout)->findChildren<QWidget*>("setting-row"))
      if (r->property("settingKey").toString() == key) return r;
    return nullptr;
  };
  ASSERT_TRUE(row("settings.about.channel"));
  auto* channel = ui::find_element<QComboBox>(row("settings.about.channel"), "setting-select");
  ASSERT_TRUE(channel);
  channel->setCurrentIndex(1);
  // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so the
  // test emits it itself. Index 1 is Beta.
  Q_EMIT channel->activated(1);
  EXPECT_EQ(f.store->record().update.channel, settings::UpdateChannel::Beta);
  ASSERT_TRUE(row("settings.about.automatic"));
  auto* automatic = ui::find_element<shared::Switch>(row("settings.about.automatic"), "setting-switch");
  ASSERT_TRUE(automatic);
  // Read before the click, so the test holds whichever way the switch stands by default.
  const bool was = f.store->record().update.automatic;
  automatic->click();
  EXPECT_EQ(f.store->record().update.automatic, !was);
  EXPECT_EQ(f.group(kAbout, 2).title, "Korvane");
  EXPECT_EQ(button(testing::page_widget(testing::view(*f.panel), kAbout), "open-website")->text().trimmed(),
            "korvane.app");
}

TEST(AboutPage, ThePlatformAndChannelTexts) {
  i18n::set_locale("en");
  struct Case {
    const char* arch;
    bool portable;
    bool software;
    const char* text;
  };
  // The optional parts follow the architecture in a fixed order, portable before software
  // rendering, and add nothing when their flag is off.
  const Case cases[] = {
      {"x86_64", false, false, "Linux · x64"},
      {"arm64", false, false, "Linux · ARM64"},
      {"x86_64", true, false, "Linux · x64 · portable"},
      {"arm64", true, true, "Linux · ARM64 · portable · software rendering"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(about_platform_text(c.arch, c.portable, c.software), QString::fromUtf8(c.text)) << c.arch;
  i18n::set_locale("ja");
  // "Beta" reads the same in Japanese, while the stable channel's label is translated.
  EXPECT_EQ(update_channel_label(settings::UpdateChannel::Beta), "Beta");
  EXPECT_NE(update_channel_label(settings::UpdateChannel::Stable), "Stable");
  // The locale is shared by the whole process; the tests here each set their own before building
  // anything.
  i18n::set_locale("zh-CN");
}

}  // namespace
}  // namespace korvane::settings_panel

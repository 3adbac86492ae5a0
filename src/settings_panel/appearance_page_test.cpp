// The Appearance page and its background pictures over a real store and real files.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "i18n/i18n.h"
#include "settings/app_values.h"
#include "settings/terminal_themes.h"
#include "settings_panel/background_images.h"
#include "settings_panel/page_parts.h"
#include "settings_panel/testing/page_test_support.h"
#include "shared/image_cache.h"
#include "shared/slider.h"
#include "terminal/shell_command.h"
#include "ui/element_id.h"
#include "shared/input.h"
#include "settings_panel/testing/settings_panel_watch.h"
#include "settings_panel/testing/settings_view_watch.h"

namespace korvane::settings_panel {
namespace {

namespace fs = std::filesystem;
// Positions of the categories in the panel, as the fixture's `page` and `row` expect them.
constexpr std::size_t kAppearance = 0;
constexpr std::size_t kTerminal = 1;
constexpr std::size_t kSftp = 2;

// Passes a missing row on as null, so a test can check the select alone.
QComboBox* select_in(QWidget* row) {
  return row ? ui::find_element<QComboBox>(row, "setting-select") : nullptr;
}

// Acts as a user's pick. `setCurrentIndex` alone does not emit `activated`, which Qt keeps for
// user action, so it is emitted by hand. A failed ASSERT ends this helper but not the calling
// test.
void choose(QComboBox* select, const QString& text) {
  const int index = select->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  select->setCurrentIndex(index);
  Q_EMIT select->activated(index);
}

// Types the query, looks for a visible result row with the key, and empties the field again so
// that later lookups meet the ordinary pages. Visibility is checked because a row may exist in the
// results and still be hidden.
bool search_finds(PageFixture& f, const char* query, const char* key) {
  testing::search_field(testing::view(*f.panel))->setText(query);
  bool found = false;
  for (auto* row : ui::find_element<QWidget>(f.panel, "settings-search-results")->findChildren<QWidget*>("setting-row"))
    found |= row->property("settingKey").toString() == QLatin1String(key) && row->isVisibleTo(f.panel);
  testing::search_field(testing::view(*f.panel))->setText({});
  return found;
}

// The editors the tab keeps across pages speak the language chosen here at their page's
// next show, as every row does, though they were drawn before the switch.
TEST(AppearancePage, AChosenLanguageReachesTheKeptEditorsAtTheirNextShow) {
  i18n::set_locale("en");
  // With `Applied`, a language stored in the settings also becomes the current locale, which the
  // check after the choice relies on. The plain fixture leaves that step to the test.
  PageFixture f{PageFixture::Applied{}};
  f.change([](settings::AppSettings& s) { s.language = settings::UiLanguage::En; });
  // The shell depends on the machine, so the expected placeholders are built from its name and not
  // written out.
  const std::string shell = terminal::default_local_shell_name();
  ASSERT_FALSE(shell.empty());
  struct Editor {
    std::size_t category;
    const char* row;
    const char* browse;
    QString english_placeholder, english_browse, placeholder, browse_label;
  };
  const Editor editors[] = {
      {kTerminal, "settings.local_terminal.shell", "browse-local-shell",
       QString::fromStdString("Automatic (" + shell + ")"), "Choose file…",
       QString::fromStdString("自動（" + shell + "）"), "ファイルを選択…"},
      {kSftp, "settings.external_editor.title", "browse-external-editor", "Not set", "Choose program…", "未設定",
       "プログラムを選択…"},
  };
  // Looked up at each use, because asking for the row also brings its category's page up, and
  // showing the page is what refreshes the texts.
  const auto input_of = [&](const Editor& e) {
    QWidget* row = f.row(e.category, e.row);
    return row ? row->findChild<QLineEdit*>() : nullptr;
  };
  const auto browse_of = [&](const Editor& e) {
    return ui::find_element<QAbstractButton>(f.row(e.category, e.row), e.browse);
  };
  // Drawn first in English, the shells found.
  for (const auto& e : editors) {
    ASSERT_NE(input_of(e), nullptr) << e.row;
    // The shell is found some time after the page is drawn, so the English placeholder gets up to
    // ten seconds to appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return input_of(e)->placeholderText() == e.english_placeholder; }, 10000))
        << e.row << ": " << input_of(e)->placeholderText().toStdString();
    EXPECT_EQ(browse_of(e)->text(), e.english_browse) << e.row;
  }
  choose(select_in(f.row(kAppearance, "settings.appearance.language")), "日本語");
  ASSERT_EQ(i18n::current_locale(), "ja");
  // No waiting here: the Japanese words must be in place as soon as the page is shown, or a user
  // would see a flash of English.
  for (const auto& e : editors) {
    EXPECT_EQ(input_of(e)->placeholderText(), e.placeholder) << e.row;
    EXPECT_EQ(browse_of(e)->text(), e.browse_label) << e.row;
  }
  // The locale is shared by the whole process, and other tests compare English texts.
  f.change([](settings::AppSettings& s) { s.language = settings::UiLanguage::En; });
  i18n::set_locale("en");
}

// Follows one language choice through the store and back, then searches for rows by keyword, then
// resets the themes. The plain fixture stores the language without applying it, so the test sets
// the locale and renders by itself.
TEST(AppearancePage, InterfaceRowsStoreTheirNamesAndTheThemeResetKeepsAppFollows) {
  i18n::set_locale("en");
  PageFixture f;
  auto* language = select_in(f.row(kAppearance, "settings.appearance.language"));
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(language->currentText(), "System");
  EXPECT_EQ(select_in(f.row(kAppearance, "settings.appearance.font_size"))->currentText(), "14 (default)");
  choose(language, "日本語");
  EXPECT_EQ(f.now()->language, settings::UiLanguage::Ja);
  // The application applies the language; the page is then in Japanese, with the
  // language names as they were.
  i18n::set_locale("ja");
  f.panel->render();
  // The select is fetched again after rendering, since the earlier pointer may belong to a row
  // that has been replaced.
  language = select_in(f.row(kAppearance, "settings.appearance.language"));
  // Index 0 is System, whose label is translated; index 2 is English, whose label must read the
  // same on a Japanese page.
  EXPECT_EQ(language->itemText(0), i18n::localize("settings.choice.system"));
  EXPECT_NE(language->itemText(0), "System");
  EXPECT_EQ(language->itemText(2), "English");
  choose(language, "English");
  i18n::set_locale("en");
  f.panel->render();
  choose(select_in(f.row(kAppearance, "settings.appearance.mode")), "Dark");
  EXPECT_EQ(f.now()->appearance, settings::Appearance::Dark);

  // The first query is a theme's display name; the other two are words that lead to rows through
  // their keywords.
  EXPECT_TRUE(search_finds(f, "Dracula", "terminal-theme-pickers"));
  EXPECT_TRUE(search_finds(f, "statusbar", "settings.appearance.compact_mode"));
  EXPECT_TRUE(search_finds(f, "zoom", "settings.appearance.font_size"));

  // Both ids differ from the defaults, so the reset button shows. After the click the ids are back
  // at the defaults and the `true` set here is still there.
  f.change([](settings::AppSettings& s) { s.terminal_theme = {"nord", "dracula", true}; });
  auto* reset = ui::find_element<QAbstractButton>(f.row(kAppearance, "terminal-theme-pickers"), "setting-reset");
  ASSERT_TRUE(reset->isVisibleTo(f.panel));
  QTest::mouseClick(reset, Qt::LeftButton);
  EXPECT_EQ(f.now()->terminal_theme, (settings::TerminalThemeSettings{"korvane-light", "korvane-dark", true}));
}

// One notch of the wheel over the middle of `control`, as the window system delivers it: to
// the widget under the pointer, from where an ignored wheel travels to its parents.
void turn_wheel_over(QWidget* control, int dy) {
  // The event needs a position relative to the widget that receives it, so the control's centre is
  // taken to the window, the deepest child there is found, and the point is mapped into that
  // child. For a spin box that is likely to be its line edit.
  QWidget* window = control->window();
  const QPoint at = control->mapTo(window, control->rect().center());
  QWidget* under = window->childAt(at);
  if (!under) under = window;
  const QPointF local = under->mapFrom(window, at);
  // The angle is in eighths of a degree: 120 is 15 degrees, one notch of a common wheel. A
  // negative value turns towards the user and scrolls down.
  QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  // Marks the event as coming from the window system, so handlers that tell real input from events
  // sent by code treat it as real.
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  // Sent as QTest sends its events: notify keeps it spontaneous, as sendEvent would not.
  qApp->notify(under, &wheel);
  QApplication::processEvents();
}

// The nearest scrolling ancestor, or null when there is none.
QScrollArea* scroll_area_of(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
  return nullptr;
}

// A wheel turned to scroll a settings page over a select, a number or a slider scrolls the
// page and changes nothing; once the control has the focus, the wheel steps it.
TEST(SettingsPages, TheWheelChangesOnlyAControlWithTheFocus) {
  i18n::set_locale("en");
  PageFixture f;
  // Low enough for both pages to overflow; the check on the scroll bar's maximum below depends on
  // it.
  f.window.resize(1000, 500);
  f.panel->resize(1000, 500);
  // `control` is a function because each case belongs to a page that has to be shown first.
  // `stored` turns the setting into text so that one comparison serves enumerations, sizes and
  // opacities alike.
  struct Case {
    const char* what;
    std::function<QWidget*()> control;
    std::function<std::string()> stored;
  };
  const Case cases[] = {
      {"language", [&] { return select_in(f.row(kAppearance, "settings.appearance.language")); },
       [&] { return std::string(settings::ui_language_name(f.now()->language)); }},
      {"interface font size", [&] { return select_in(f.row(kAppearance, "settings.appearance.font_size")); },
       [&] { return std::to_string(f.now()->interface.font_size); }},
      {"background opacity", [&] { return ui::find_element<QWidget>(f.page(kAppearance), "background-opacity-light"); },
       [&] { return std::to_string(f.now()->terminal_background.light.opacity); }},
      {"line height",
       [&]() -> QWidget* {
         auto* row = f.row(kTerminal, "settings.terminal.line_height");
         return row ? row->findChild<QAbstractSpinBox*>() : nullptr;
       },
       [&] { return std::to_string(f.now()->terminal_font.line_height); }},
  };
  for (const auto& c : cases) {
    QWidget* control = c.control();
    ASSERT_NE(control, nullptr) << c.what;
    QScrollArea* area = scroll_area_of(control);
    ASSERT_NE(area, nullptr) << c.what;
    // The wheel is aimed at the control's place in the window, so the control has to be in view
    // before the event is sent.
    area->ensureWidgetVisible(control);
    QApplication::processEvents();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << c.what;
    // Picks a direction with room to move: down unless the page is already at its end. At 0 of 300
    // this gives -120; at 300 of 300 it gives 120. Otherwise a page at its end would stay put and
    // the scroll check would fail for no reason.
    const int dy = bar->value() < bar->maximum() ? -120 : 120;
    // Takes the focus off the control, which the previous case may have left on a control of the
    // same page.
    testing::view(*f.panel).setFocus();
    ASSERT_FALSE(control->hasFocus()) << c.what;
    const std::string before = c.stored();
    const int scrolled = bar->value();
    turn_wheel_over(control, dy);
    EXPECT_EQ(c.stored(), before) << c.what;
    EXPECT_NE(bar->value(), scrolled) << c.what;

    // The first turn moved the page, and perhaps the control out of view with it.
    area->ensureWidgetVisible(control);
    control->setFocus(Qt::TabFocusReason);
    turn_wheel_over(control, dy);
    EXPECT_NE(c.stored(), before) << c.what;
  }
}

// Choosing draws the cards again: the keys go on from the chosen card, and the list stays
// where it was scrolled to.
TEST(AppearancePage, ArrowKeysWalkTheThemeCardsAcrossRedraws) {
  PageFixture f;
  // Starts at a card that is followed in the dark list by dracula and nord, the two the loop below
  // expects.
  f.change([](settings::AppSettings& s) { s.terminal_theme.dark = "kanagawa-wave"; });
  QWidget* row = f.row(kAppearance, "terminal-theme-pickers");
  ASSERT_TRUE(row);
  auto* scroll = ui::find_element<QScrollArea>(row, "terminal-themes-scroll-dark");
  ASSERT_TRUE(scroll);
  QApplication::processEvents();
  // The place must be above 0, or a list that jumps back to its top could not be told from one
  // that stays.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  const int place = scroll->verticalScrollBar()->value();
  ASSERT_GT(place, 0);
  ui::find_element(row, "terminal-theme-kanagawa-wave")->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QApplication::focusWidget());
  ASSERT_EQ(QApplication::focusWidget()->objectName(), "terminal-theme-kanagawa-wave");
  for (const char* next : {"dracula", "nord"}) {
    // Sent to whatever holds the focus now. If the redraw had lost it, the second press would have
    // no card to start from.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Runs the zero timers through which the redraw restores the place and brings the chosen card
    // into view.
    QApplication::processEvents();
    EXPECT_EQ(f.now()->terminal_theme.dark, next);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), std::string("terminal-theme-") + next);
    // The row stays, but the list inside it is new after each choice, so the old pointer must not
    // be used.
    scroll = ui::find_element<QScrollArea>(row, "terminal-themes-scroll-dark");
    EXPECT_EQ(scroll->verticalScrollBar()->value(), place) << next;
  }
  // Keys in the dark list leave the light theme alone.
  EXPECT_EQ(f.now()->terminal_theme.light, "korvane-light");
}

// The cards are painted in the kit's colours, which a switch of light and dark changes: the
// next drawing of the page makes them again.
TEST(AppearancePage, ASwitchOfModeDrawsTheThemeCardsAgain) {
  PageFixture f;
  // The kit belongs to the default context, which outlives this test, so its mode has to be put
  // back at the end.
  shared::ThemeKit& kit = context_or_default(nullptr).kit;
  const bool was_dark = kit.dark_mode;
  // A guarded pointer, since the card is deleted once it has been replaced.
  QPointer<QWidget> card = ui::find_element(f.row(kAppearance, "terminal-theme-pickers"), "terminal-theme-nord");
  ASSERT_TRUE(card);
  // Any store change has the page refreshed; compact mode is used because the cards do not depend
  // on it and should remain the very same widgets.
  f.change([](settings::AppSettings& s) { s.interface.compact_mode = !s.interface.compact_mode; });
  QWidget* same = ui::find_element(f.row(kAppearance, "terminal-theme-pickers"), "terminal-theme-nord");
  EXPECT_EQ(same, card.data()) << "nothing the cards show changed";
  // Switching the kit does not touch the store, so a second store change follows to have the page
  // drawn.
  kit.switch_mode(!was_dark);
  f.change([](settings::AppSettings& s) { s.interface.compact_mode = !s.interface.compact_mode; });
  QWidget* fresh = ui::find_element(f.row(kAppearance, "terminal-theme-pickers"), "terminal-theme-nord");
  // Restored before the ASSERT below, which could end the test early and leave the wrong mode for
  // others.
  kit.switch_mode(was_dark);
  ASSERT_TRUE(fresh);
  // A different address is good evidence here: the new cards are made while the old ones still
  // exist, so the memory cannot have been reused.
  EXPECT_NE(fresh, card.data());
}

// The list and the page both scroll: the card an arrow key chooses shows whole, in both
// directions, however far it lies below or above the part in view.
TEST(AppearancePage, ArrowKeysBringTheChosenThemeCardIntoView) {
  PageFixture f;
  // A small window, so that the page as well as the list cuts off cards and both have to scroll.
  f.window.resize(900, 520);
  f.panel->resize(900, 520);
  QWidget* row = f.row(kAppearance, "terminal-theme-pickers");
  ASSERT_TRUE(row);
  QApplication::processEvents();
  ui::find_element(row, "terminal-theme-korvane-light")->setFocus(Qt::TabFocusReason);
  // The light themes in the table's order. The first has to be korvane-light, where the focus
  // starts, for the walk below to match.
  std::vector<std::string> light;
  for (const auto& theme : settings::TERMINAL_THEMES)
    if (!theme.dark) light.emplace_back(theme.id);
  auto check = [&](Qt::Key key, const std::string& id) {
    QTest::keyClick(QApplication::focusWidget(), key);
    QApplication::processEvents();
    ASSERT_EQ(f.now()->terminal_theme.light, id);
    QWidget* card = QApplication::focusWidget();
    ASSERT_TRUE(card);
    ASSERT_EQ(card->objectName().toStdString(), "terminal-theme-" + id);
    // The visible region leaves out what any ancestor clips, so it equals the card's full
    // rectangle only if neither the list nor the page hides a part of it.
    EXPECT_EQ(card->visibleRegion(), QRegion(card->rect())) << id;
  };
  // Down through the whole list and back up. With three themes the expected indices are 1, 2 and
  // then 1, 0; the decrement inside the condition lets the unsigned index reach 0 and stop without
  // wrapping.
  for (std::size_t at = 1; at < light.size(); ++at) check(Qt::Key_Down, light[at]);
  for (std::size_t at = light.size() - 1; at-- > 0;) check(Qt::Key_Up, light[at]);
}

// Test-made pictures: each a few pixels, as a user's file would arrive.
fs::path picture(const fs::path& dir, const char* name, const char* format) {
  // 8 × 6 pixels: unequal sides, so swapped ones would be noticed. A format Qt cannot write on
  // this machine fails here, at the save, and not later in the decoder.
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  const fs::path path = dir / name;
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), format)) << name;
  return path;
}

// The checksum PNG puts after each chunk, worked out bit by bit. `0u - (crc & 1u)` is all ones
// when the lowest bit is set and zero otherwise, so the polynomial is applied without a branch.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Highest byte first, as PNG stores its numbers: 13 becomes 00 00 00 0d and 60000 becomes 00 00 ea
// 60.
std::string be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A PNG whose header claims 60000 × 60000 pixels, with no picture behind it.
fs::path huge_claim(const fs::path& dir) {
  // Width, height and five more bytes make the 13 that the chunk's length states. The length 5 is
  // given explicitly because the zero bytes would otherwise end the string early.
  std::string ihdr = "IHDR" + be32(60000) + be32(60000) + std::string("\x08\x02\x00\x00\x00", 5);
  // The checksum covers the chunk's type and data but not its length. It has to be right, so that
  // the file is refused for its size and not for a damaged header.
  std::string png = "\x89PNG\r\n\x1a\n" + be32(13) + ihdr + be32(crc32(ihdr));
  const std::string idat = "IDAT";
  png += be32(0) + idat + be32(crc32(idat));
  const fs::path path = dir / "huge.png";
  // The temporary stream is closed at the end of this statement, so the file is complete when the
  // path is returned.
  std::ofstream(path, std::ios::binary) << png;
  return path;
}

// Runs the decoder directly, without a page: three formats that load, then a file cut in half, an
// oversized claim and a missing file. A refusal must come back as a state other than Loaded.
TEST(ImageCache, DecodesPicturesAndRefusesBrokenOrOversizedOnes) {
  testsupport::TempDir dir;
  const fs::path png = picture(dir.path(), "a.png", "PNG");
  const auto read = base::read_file(png);
  ASSERT_TRUE(read) << read.error().message;
  const std::string& bytes = *read;
  const fs::path truncated = dir.path() / "cut.png";
  std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  struct Case {
    fs::path path;
    bool loads;
  };
  for (const Case& c : {Case{png, true}, Case{picture(dir.path(), "b.jpg", "JPEG"), true},
                        Case{picture(dir.path(), "c.webp", "WEBP"), true}, Case{truncated, false},
                        Case{huge_claim(dir.path()), false}, Case{dir.path() / "missing.png", false}}) {
    const auto decoded = shared::decode_image_file(c.path.string(), shared::ImageCache::kPreviewSide);
    EXPECT_EQ(decoded.state == shared::CachedImage::State::Loaded, c.loads) << c.path;
    if (c.loads) {
      // A picture smaller than the limit keeps its size; it is not enlarged to fill the preview.
      EXPECT_EQ(decoded.image.size(), QSize(8, 6)) << c.path;
    }
  }
  // A large picture comes down to the preview's side, keeping its proportions.
  QImage wide(4000, 1000, QImage::Format_RGB32);
  // The long side goes from 4000 to 2048, a factor of 0.512, which takes the other side from 1000
  // to 512.
  wide.fill(Qt::white);
  const fs::path wide_path = dir.path() / "wide.jpg";
  ASSERT_TRUE(wide.save(QString::fromStdString(wide_path.string()), "JPEG"));
  EXPECT_EQ(shared::decode_image_file(wide_path.string(), 2048).image.size(), QSize(2048, 512));
}

// Follows one picture from the import to the copied file, the stored name, the row's label and the
// loaded preview, then gives the dark side a file that is no picture.
TEST(BackgroundImages, ImportedCopyIsNamedStoredShownAndPreviewed) {
  i18n::set_locale("en");
  PageFixture f;
  // Building the page is what creates the editor, so this comes before the lookup.
  f.page(kAppearance);
  auto* editor = ui::find_element<BackgroundImagesEditor>(f.panel, "background-images-editor");
  ASSERT_NE(editor, nullptr);
  const fs::path source = picture(f.dir.path(), "sunset.png", "PNG");
  // `false` means the light scheme. The result arrives later, so the store is watched until the
  // picture appears.
  editor->import_image(false, source);
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.now()->terminal_background.light.image.has_value(); }, 5000));
  const auto& light = f.now()->terminal_background.light;
  const fs::path copy = *light.image;
  EXPECT_TRUE(light.enabled);
  EXPECT_EQ(copy.parent_path(), f.dir.path() / "backgrounds");
  const std::string name = copy.filename().string();
  // A prefix of 32 characters, a dash and the 10 characters of the source's name: 43 in all. The
  // prefix leaves the original name readable at the end, where the label takes it from.
  ASSERT_EQ(name.size(), 32 + 1 + std::string("sunset.png").size());
  EXPECT_TRUE(name.ends_with("-sunset.png"));
  // The saved record holds the bare file name, while the settings in use, read through `now`, hold
  // the full path.
  EXPECT_EQ(f.store->record().terminal_background.light.image, name) << "kept relative to the folder";
  // The import must leave the other scheme exactly at its defaults.
  EXPECT_EQ(f.now()->terminal_background.dark, settings::BackgroundImageSettings{});
  auto* label = ui::find_element<QLabel>(f.page(kAppearance), "background-image-light");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "sunset.png");
  EXPECT_NE(ui::find_element<QWidget>(f.page(kAppearance), "background-clear-light"), nullptr);
  // Asks the cache the whole program shares, under the copy's path. Loading happens in the
  // background, so the state is polled.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return shared::ImageCache::shared().get(copy.string()).state == shared::CachedImage::State::Loaded; },
      5000));

  // An unreadable picture says so in its preview.
  const fs::path junk = f.dir.path() / "junk.png";
  std::ofstream(junk) << "not a picture";
  editor->apply_image(true, junk.string());
  auto* unreadable = ui::find_element<QWidget>(f.page(kAppearance), "background-preview-dark");
  ASSERT_NE(unreadable, nullptr);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // Hidden labels are skipped, because the message's label may exist before it has anything
        // to report.
        for (auto* l : unreadable->findChildren<QLabel*>())
          if (l->text() == "Couldn’t read this image" && !l->isHidden()) return true;
        return false;
      },
      5000));
  // Only one prefix is removed, in either letter case. A source whose own name starts with such a
  // prefix keeps it in the label.
  EXPECT_EQ(background_label("0123456789abcdef0123456789ABCDEF-0123456789abcdef0123456789abcdef-x.png"),
            "0123456789abcdef0123456789abcdef-x.png");
}

// The preview rows stay while the page is made anew for another language: their caption and
// an unreadable picture's words follow the language chosen on the page.
TEST(BackgroundImages, ThePreviewsWordsFollowTheLanguageChosen) {
  PageFixture f(PageFixture::Applied{});
  f.page(kAppearance);
  auto* editor = ui::find_element<BackgroundImagesEditor>(f.panel, "background-images-editor");
  ASSERT_NE(editor, nullptr);
  const fs::path junk = f.dir.path() / "junk.png";
  std::ofstream(junk) << "not a picture";
  editor->apply_image(true, junk.string());
  // Collects the visible words around a preview. It starts from the preview's parent because the
  // caption stands beside the preview, not inside it. A missing preview gives an empty list, so
  // the wait below goes on trying.
  const auto words = [&](const char* preview_id) {
    QStringList out;
    QWidget* preview = ui::find_element<QWidget>(f.page(kAppearance), preview_id);
    if (!preview || !preview->parentWidget()) return out;
    for (auto* label : preview->parentWidget()->findChildren<QLabel*>())
      if (!label->isHidden()) out << label->text();
    return out;
  };
  const auto choose = [&](const char* language) {
    auto* combo = ui::find_element<QComboBox>(f.row(0, "settings.appearance.language"), "setting-select");
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(QString::fromUtf8(language));
    ASSERT_GE(index, 0) << language;
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
  };
  // English comes twice so that the change is checked in both directions, not only away from the
  // language the widgets were first drawn in.
  for (const char* language : {"English", "日本語", "English"}) {
    choose(language);
    SCOPED_TRACE(i18n::current_locale());
    // The unreadable message depends on a decode that ends in the background, so the words are
    // polled. Both previews are checked for the caption, and the dark one, which has the junk
    // file, for the message as well.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const QStringList light = words("background-preview-light");
          const QStringList dark = words("background-preview-dark");
          return light.contains(i18n::localize("settings.preview")) &&
                 dark.contains(i18n::localize("settings.preview")) &&
                 dark.contains(i18n::localize("settings.background.unreadable"));
        },
        5000))
        << words("background-preview-light").join(" | ").toStdString() << " / "
        << words("background-preview-dark").join(" | ").toStdString();
  }
  i18n::set_locale("en");
}

// A change made from outside the page (a picture chosen in a file dialog) makes the page
// anew with other rows; it stays where it was scrolled, its rows under the pointer.
TEST(BackgroundImages, APageMadeAnewStaysWhereItWasScrolled) {
  i18n::set_locale("en");
  PageFixture f;
  // The height has to be small enough for the page to scroll, or there would be no place to lose.
  f.window.resize(1200, 500);
  f.panel->resize(1200, 500);
  QWidget* body = f.page(kAppearance);
  auto* area = qobject_cast<QScrollArea*>(body);
  ASSERT_NE(area, nullptr);
  auto* editor = ui::find_element<BackgroundImagesEditor>(f.panel, "background-images-editor");
  ASSERT_NE(editor, nullptr);
  // Looked up in the body as it stands: choosing the category again would scroll it back.
  const auto row_top = [&] {
    // The top of the first visible row with this key, measured in the viewport, so it tells where
    // the user sees the row. -1 stands for no such row.
    for (auto* row : area->findChildren<QWidget*>("setting-row"))
      if (row->property("settingKey").toString() == QLatin1String("settings.background.enabled") &&
          row->isVisibleTo(area))
        return row->mapTo(area->viewport(), QPoint(0, 0)).y();
    return -1;
  };
  QWidget* row = f.row(kAppearance, "settings.background.enabled");
  ASSERT_NE(row, nullptr);
  // The margin of half the viewport's height brings the row towards the middle, away from the
  // edges and from both ends of the scroll range.
  area->ensureWidgetVisible(row, 0, area->viewport()->height() / 2);
  QApplication::processEvents();
  // The keys are elsewhere, as in the file dialog the picture came from.
  auto* categories = ui::find_element<QWidget>(f.panel, "settings-categories");
  ASSERT_NE(categories, nullptr);
  categories->setFocus();
  QApplication::processEvents();
  const int scrolled = area->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0) << "the page fits the window: nothing to keep";
  const int before = row_top();
  // The number of builds so far. Waiting for it to grow proves that the page really was made anew;
  // otherwise an unchanged place would show nothing.
  const int builds = testing::page_builds(testing::view(*f.panel), int(kAppearance));
  editor->import_image(false, picture(f.dir.path(), "sunset.png", "PNG"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return testing::page_builds(testing::view(*f.panel), int(kAppearance)) > builds; }, 5000));
  // The second round handles events that were posted while the first one ran, such as a late
  // layout or a delayed scroll.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(area->verticalScrollBar()->value(), scrolled);
  // The scroll value alone is not enough: if the rows above changed their height, the value could
  // be the same while this row had moved.
  EXPECT_EQ(row_top(), before) << "the row moved from " << before;
}

// Which old picture a change deletes: only a copy of ours that no scheme uses any more.
TEST(BackgroundImages, ReplacingOrClearingDeletesOnlyAnUnusedCopyOfOurs) {
  PageFixture f;
  f.page(kAppearance);
  auto* editor = ui::find_element<BackgroundImagesEditor>(f.panel, "background-images-editor");
  const fs::path folder = f.dir.path() / "backgrounds";
  fs::create_directories(folder);
  // The shape of the names an import gives: 32 hexadecimal digits and a dash.
  const std::string prefix = "0123456789abcdef0123456789abcdef-";
  // Creates a small file and returns its path, so a case can name and make its file in one step.
  auto file = [&](const fs::path& path) {
    std::ofstream(path) << "x";
    return path;
  };
  const fs::path database = file(f.dir.path() / "korvane.db");
  // Has the right prefix but lies outside the backgrounds folder, so it shows that the name alone
  // does not make a file ours.
  const fs::path outside = file(f.dir.path() / (prefix + "outside.png"));
  fs::create_directories(f.dir.path() / "elsewhere");
  const fs::path linked_target = file(f.dir.path() / "elsewhere" / "target.png");
  // A link with the right prefix in the right folder: neither it nor the file it points to may be
  // deleted.
  fs::create_symlink(linked_target, folder / (prefix + "link.png"));
  struct Case {
    const char* what;
    std::string light_before;  // as settings.json holds it
    std::string dark_before;
    fs::path old_file;
    bool deleted;
  };
  // One case meets every condition and is deleted; the others each break one: still used by the
  // dark scheme, outside the folder, reached through "../", without the prefix, or a link.
  for (const Case& c : {
           Case{"a replaced copy", prefix + "a.png", "", folder / (prefix + "a.png"), true},
           Case{"the other scheme's copy", prefix + "b.png", prefix + "b.png", folder / (prefix + "b.png"), false},
           Case{"an outside file", outside.string(), "", outside, false},
           Case{"the hosts database by ../", "../korvane.db", "", database, false},
           Case{"a copy without our prefix", "mine.png", "", folder / "mine.png", false},
           Case{"a link in the folder", prefix + "link.png", "", folder / (prefix + "link.png"), false},
       }) {
    // `symlink_status` looks at the link itself and does not follow it. The files made above are
    // left as they are; the rest are created just before their case.
    if (!fs::exists(fs::symlink_status(c.old_file))) file(c.old_file);
    f.change([&](settings::AppSettings& s) {
      s.terminal_background.light.image = c.light_before;
      s.terminal_background.dark.image =
          c.dark_before.empty() ? std::nullopt : std::optional<std::string>(c.dark_before);
    });
    // No picture means clear. The checks below show that clearing also turns the light background
    // off.
    editor->apply_image(false, std::nullopt);
    EXPECT_EQ(f.now()->terminal_background.light.image, std::nullopt);
    EXPECT_FALSE(f.now()->terminal_background.light.enabled);
    // The deletion runs in the background; whatever stays must stay for good.
    if (c.deleted) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(c.old_file); }, 5000)) << c.what;
    } else {
      // That something does not happen can only be checked by giving it time: a wrong deletion has
      // 100 ms to show.
      QTest::qWait(100);
      EXPECT_TRUE(fs::exists(fs::symlink_status(c.old_file))) << c.what;
    }
  }
  // Deleting through the link would have left the link and removed this file, which the check
  // inside the loop could not notice.
  EXPECT_TRUE(fs::exists(linked_target));
}

// Counts the store's notifications to tell when the slider writes. The numbers on the slider are
// whole percents and the stored opacity is a fraction: 30 stands for 0.3.
TEST(BackgroundImages, SliderWritesAtReleaseAfterAPauseAndAtEveryKeyStep) {
  PageFixture f;
  f.page(kAppearance);
  auto* slider = ui::find_element<shared::Slider>(f.page(kAppearance), "background-opacity-light");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->value(), 30);
  int writes = 0;
  const auto watch = f.store->observe([&] { ++writes; });
  // Turns a value into a point on the slider, leaving 6 pixels free at each end. On a slider 212
  // pixels wide the groove starts at 6 and is 200 wide, so 30 lies at 6 + 60 = 66.
  auto at = [&](int value) {
    const QRect groove = slider->rect().adjusted(6, 0, -6, 0);
    return QPoint(groove.left() + groove.width() * value / 100, slider->height() / 2);
  };
  // Built by hand so that the left button counts as held during the move, which makes it a drag.
  auto move = [&](int value) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at(value)), slider->mapToGlobal(QPointF(at(value))), Qt::NoButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(slider, &event);
  };
  // A drag without a pause writes once, at release.
  QTest::mousePress(slider, Qt::LeftButton, {}, at(30));
  for (int v : {40, 50, 60}) move(v);
  // The slider moves, but the store has not heard of it yet.
  EXPECT_EQ(writes, 0);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at(60));
  EXPECT_EQ(writes, 1);
  const float released = f.now()->terminal_background.light.opacity;
  // Compared with the slider's own value and not with 60, since mapping pixels to percents may
  // round to a neighbour.
  EXPECT_NEAR(released, slider->value() / 100.0f, 1e-6);
  EXPECT_GT(released, 0.5f);
  // Holding still for the pause writes what the drag reached.
  QTest::mousePress(slider, Qt::LeftButton, {}, at(60));
  move(80);
  // The button is still down, so this second write can only come from the pause.
  EXPECT_TRUE(QTest::qWaitFor([&] { return writes == 2; }, 2000));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at(80));
  // Each key step writes at once.
  const int before = writes;
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_Left);
  EXPECT_EQ(writes, before + 1);
  EXPECT_NEAR(f.now()->terminal_background.light.opacity, slider->value() / 100.0f, 1e-6);
  // The reset puts the slider at 30 and stores 0.3.
  auto* reset = ui::find_element<QAbstractButton>(f.row(kAppearance, "settings.background.opacity"), "setting-reset");
  ASSERT_TRUE(reset->isVisibleTo(f.panel));
  QTest::mouseClick(reset, Qt::LeftButton);
  EXPECT_EQ(slider->value(), 30);
  EXPECT_EQ(f.now()->terminal_background.light.opacity, 0.3f);
  // A change made elsewhere moves the slider.
  f.change([](settings::AppSettings& s) { s.terminal_background.light.opacity = 0.75f; });
  // 0.75 shows as 75 on the same slider, so an outside change reaches the kept widget without a
  // new one being made.
  EXPECT_EQ(slider->value(), 75);
  // The observer refers to the local `writes`, which is destroyed before the fixture, so it has to
  // be removed here.
  f.store->unobserve(watch);
}

// Editors that their owner made before the page, and theme cards drawn again after it,
// take their rows' places in the keys' order.
TEST(AppearancePage, TabWalksTheControlsInTheRowsOrder) {
  i18n::set_locale("en");
  PageFixture f;
  f.page(kAppearance);
  QApplication::processEvents();
  // More than one widget may carry this name; the one that can take the focus is where the walk
  // begins.
  QWidget* list = nullptr;
  for (auto* w : f.panel->findChildren<QWidget*>(QStringLiteral("settings-categories")))
    if (w->focusPolicy() != Qt::NoFocus) list = w;
  ASSERT_NE(list, nullptr);
  list->setFocus();
  std::vector<std::string> keys;
  // Twenty steps are more than the eight rows need, and the limit ends the walk if the focus runs
  // in a circle.
  for (int i = 0; i < 20; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    std::string key;
    // The focus sits on a control inside a row, so the search climbs to the nearest ancestor that
    // carries a row's key.
    for (QWidget* w = QApplication::focusWidget(); w && key.empty(); w = w->parentWidget())
      key = w->property("settingKey").toString().toStdString();
    if (key.empty()) continue;  // the page's own scroll area
    // The pickers' first stop is a card, which shows the focus, not the list around it.
    if (key == "terminal-theme-pickers" && keys.back() != key) {
      EXPECT_NE(qobject_cast<QRadioButton*>(QApplication::focusWidget()), nullptr)
          << QApplication::focusWidget()->metaObject()->className();
    }
    // A row with several stops, such as the pickers with their two lists, is entered once as long
    // as the stops follow each other. A row visited again later would show up twice and fail the
    // comparison.
    if (keys.empty() || keys.back() != key) keys.push_back(key);
    if (keys.size() == 8) break;
  }
  // The list ends with the light background's first two rows. The image row's key has nothing
  // after its slash because no picture is set.
  EXPECT_EQ(keys, (std::vector<std::string>{"settings.appearance.language", "settings.appearance.mode",
                                            "settings.appearance.font_size", "settings.appearance.compact_mode",
                                            "settings.theme.app_follows", "terminal-theme-pickers",
                                            "settings.background.enabled", "settings.background.image/"}));
}

}  // namespace
}  // namespace korvane::settings_panel

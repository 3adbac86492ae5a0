// The settings tab over a real store and the fonts fontconfig finds on this machine.
#include "settings_panel/settings_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>
#include <QRect>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSize>
#include <QTest>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "settings_panel/categories.h"
#include "settings_panel/settings_view.h"
#include "settings_panel/text_binding.h"
#include "settings_panel/theme_picker.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/testing/drawn_text.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "settings/testing/wait_for_saves.h"
#include "settings_panel/testing/drawn_whole.h"
#include "settings_panel/testing/page_test_support.h"
#include "settings_panel/testing/settings_pages.h"
#include "settings_panel/testing/settings_view_watch.h"
#include "settings_panel/testing/settings_panel_watch.h"

namespace korvane::settings_panel {
namespace {

struct PanelFixture {
  testsupport::TempDir dir;
  std::shared_ptr<settings::SettingsStore> store = settings::load_settings(dir.path() / "settings.json").store;
  QWidget window;
  SettingsPanel* panel = new SettingsPanel(store, nullptr, nullptr, &window);
  PanelFixture() {
    window.resize(1100, 720);
    panel->resize(1100, 720);
    window.show();
  }
  ~PanelFixture() {
    delete panel;
    settings::testing::wait_for_saves(*store);
  }
};

bool has(const FontFamilies& families, const char* name) {
  return std::find(families->begin(), families->end(), name) != families->end();
}

TEST(SettingsPanel, MonospaceFamiliesAreMeasuredOnceForEveryPanel) {
  PanelFixture first;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !first.panel->font_families()->empty(); }, 20000));
  const FontFamilies families = first.panel->font_families();
  // Judged on the families this machine has; DejaVu comes with every desktop.
  const QStringList installed = QFontDatabase::families();
  ASSERT_TRUE(installed.contains("DejaVu Sans Mono") && installed.contains("DejaVu Sans"));
  struct Case {
    const char* family;
    bool mono;
  };
  for (const Case& c : {Case{"DejaVu Sans Mono", true}, Case{"Liberation Mono", true}, Case{"Noto Mono", true},
                        Case{"Noto Sans Mono CJK JP", true}, Case{"DejaVu Sans", false}, Case{"DejaVu Serif", false},
                        Case{"Liberation Sans", false}, Case{"Noto Sans CJK JP", false}}) {
    if (installed.contains(c.family)) {
      EXPECT_EQ(has(families, c.family), c.mono) << c.family;
    }
  }
  for (const auto& name : *families) EXPECT_FALSE(name.starts_with(".")) << name;
  EXPECT_TRUE(std::is_sorted(families->begin(), families->end(), [](const std::string& a, const std::string& b) {
    return QString::fromStdString(a) < QString::fromStdString(b);
  }));

  PanelFixture second;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !second.panel->font_families()->empty(); }, 20000));
  EXPECT_EQ(second.panel->font_families(), families) << "the same list, not measured again";
  // A family fontconfig would stand in for is not taken for itself.
  EXPECT_FALSE(is_monospace_family("No Such Mono Family"));
}

TEST(SettingsPanel, TenCategoriesDrawnAndTheCategoryKeptOverRefreshes) {
  i18n::set_locale("ja");
  PanelFixture f;
  auto* list = ui::find_element<QListWidget>(f.panel, "settings-categories");
  ASSERT_EQ(list->count(), int(SETTINGS_CATEGORIES.size()));
  EXPECT_EQ(list->item(0)->text(), i18n::localize("settings.category.appearance"));
  EXPECT_NE(list->item(0)->text(), "Appearance");
  // External CLI, drawn when first chosen.
  constexpr int kCli = 5;
  list->setCurrentRow(kCli);
  EXPECT_EQ(testing::selected_category(*f.panel), std::size_t(kCli));
  QWidget* page = testing::page_widget(testing::view(*f.panel), kCli);
  ASSERT_NE(page, nullptr);
  auto* status = ui::find_element(page, "cli-binary-status");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isVisibleTo(f.panel));

  // Changes of the store run every builder again; the tab stays where the user is.
  testing::search_field(testing::view(*f.panel))->setText(QString());
  settings::update_settings(*f.store, [](settings::AppSettings& s) { s.compose_pane = true; });
  settings::update_settings(*f.store, [](settings::AppSettings& s) { s.language = settings::UiLanguage::En; });
  EXPECT_EQ(testing::shown_category(testing::view(*f.panel)), kCli);
  EXPECT_EQ(testing::selected_category(*f.panel), std::size_t(kCli));
  EXPECT_EQ(list->currentRow(), kCli);
  i18n::set_locale("zh-CN");
}

TEST(SettingsPanel, BoundTextInputKeepsTypedSpacesAndFollowsOtherChanges) {
  PanelFixture f;
  auto* input = new shared::TextInput("local-shell", QString(), &f.window);
  bind_text_setting(
      input, f.store, [](const settings::AppSettings& s) { return s.local_terminal.shell; },
      [](settings::AppSettings& s, std::optional<std::string> v) { s.local_terminal.shell = std::move(v); });
  input->show();
  input->setFocus();
  QTest::keyClicks(input, " zsh ");
  EXPECT_EQ(settings::read_local_shell_setting(*f.store), "zsh");
  EXPECT_EQ(input->text(), " zsh ");
  EXPECT_EQ(input->cursorPosition(), 5);
  settings::update_settings(*f.store, [](settings::AppSettings& s) { s.local_terminal.shell = "/bin/fish"; });
  EXPECT_EQ(input->text(), "/bin/fish");
  settings::update_settings(*f.store, [](settings::AppSettings& s) { s.local_terminal.shell.reset(); });
  EXPECT_EQ(input->text(), "");
  delete input;  // the binding ends with the input
  settings::update_settings(*f.store, [](settings::AppSettings& s) { s.local_terminal.shell = "sh"; });
}

// Every category's title as the list draws it with room to spare: the list is grabbed as it
// stands and again widened, and each item must match up to its own right end (the chosen
// one's rounded corner aside), while the widened one draws nothing more past that end.
std::vector<std::string> titles_cut(QListWidget& list) {
  constexpr int kExtra = 160;
  QApplication::processEvents();
  QWidget* viewport = list.viewport();
  const QSize size = list.size();
  const QImage as_is = viewport->grab().toImage();
  list.resize(size.width() + kExtra, size.height());
  const QImage roomy = viewport->grab().toImage();
  list.resize(size);
  QApplication::processEvents();
  std::vector<std::string> cuts;
  for (int row = 0; row < list.count(); ++row) {
    QListWidgetItem* item = list.item(row);
    const QRect rect = list.visualItemRect(item);
    const int corner = item->isSelected() ? int(shared::kit_style().radius) + 2 : 0;
    const int end = rect.right() - corner;
    const int blank = std::min(end + kExtra, roomy.width() - 1);
    bool cut = false;
    for (int y = rect.top(); y <= rect.bottom() && !cut; ++y) {
      for (int x = rect.left() + 2; x < end && !cut; ++x) cut = as_is.pixel(x, y) != roomy.pixel(x, y);
      for (int x = end; x < blank && !cut; ++x) cut = roomy.pixel(x, y) != roomy.pixel(blank, y);
    }
    if (cut)
      cuts.push_back('"' + item->text().toStdString() + "\" drawn otherwise in " + std::to_string(rect.width()) +
                     " px than with room");
  }
  return cuts;
}

// The categories beside the page show their titles whole in each language, also after the
// interface font size changed under an open tab, the language being chosen on the page.
TEST(SettingsPanel, CategoryTitlesWholeAfterTheFontSizeOrLanguageChanges) {
  PageFixture f(PageFixture::Applied{});
  auto* list = ui::find_element<QListWidget>(f.panel, "settings-categories");
  ASSERT_NE(list, nullptr);
  auto select = [&](const char* key) {
    QWidget* row = f.row(0, key);
    return row ? ui::find_element<QComboBox>(row, "setting-select") : nullptr;
  };
  auto choose = [&](const char* key, const QString& text) {
    QComboBox* combo = select(key);
    ASSERT_NE(combo, nullptr) << key;
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
  };
  for (const char* size : {"12", "18", "13"}) {
    choose("settings.appearance.font_size", size);
    for (const char* language : {"日本語", "简体中文", "English"}) {
      choose("settings.appearance.language", QString::fromUtf8(language));
      SCOPED_TRACE(std::string(size) + " px, " + std::string(i18n::current_locale()));
      ASSERT_TRUE(list->isVisible());
      for (const std::string& cut : titles_cut(*list)) ADD_FAILURE() << cut;
    }
  }
  // The next tests start at the default size.
  f.change([](settings::AppSettings& s) { s.interface.font_size = 14.0f; });
  i18n::set_locale("en");
}

// The theme cards' previews and the background pictures' previews show their three lines
// whole at every interface font size the Appearance page offers, chosen there while the tab
// is open and at a start at that size, in a wide tab and narrower ones.
TEST(SettingsPanel, ThemeCardPreviewsShowTheirLinesWholeAtEveryFontSize) {
  PageFixture f(PageFixture::Applied{});
  f.change([](settings::AppSettings& s) { s.language = settings::UiLanguage::En; });
  auto* select = ui::find_element<QComboBox>(f.row(0, "settings.appearance.font_size"), "setting-select");
  ASSERT_NE(select, nullptr);
  ASSERT_GE(select->count(), 2);
  const auto previews_cut = [](SettingsPanel& panel) {
    panel.show_category(0);
    QApplication::processEvents();
    std::vector<std::string> cuts;
    const auto cards = panel.findChildren<ThemeCard*>();
    EXPECT_EQ(cards.size(), 20);
    (void)QTest::qWaitFor(
        [&] {
          cuts.clear();
          for (ThemeCard* card : panel.findChildren<ThemeCard*>())
            if (std::string cut = testing::preview_cut(*card); !cut.empty()) cuts.push_back(cut);
          for (const char* id : {"background-preview-light", "background-preview-dark"}) {
            auto* preview = ui::find_element<QWidget>(&panel, id);
            if (!preview || !preview->isVisible()) {
              cuts.push_back(std::string(id) + " is not shown");
            } else if (std::string cut = testing::background_preview_cut(*preview); !cut.empty()) {
              cuts.push_back(cut);
            }
          }
          return cuts.empty();
        },
        1000);
    return cuts;
  };
  for (int option = 0; option < select->count(); ++option) {
    const QString size = select->itemText(option);
    for (const int width : {1200, 760, 560}) {
      SCOPED_TRACE(size.toStdString() + ", " + std::to_string(width) + " px");
      f.window.resize(width, 900);
      f.panel->resize(width, 900);
      select = ui::find_element<QComboBox>(f.row(0, "settings.appearance.font_size"), "setting-select");
      ASSERT_NE(select, nullptr);
      select->setCurrentIndex(option);
      Q_EMIT select->activated(option);
      for (const std::string& cut : previews_cut(*f.panel)) ADD_FAILURE() << "chosen: " << cut;
      QWidget window;
      auto* fresh = new SettingsPanel(f.store, nullptr, nullptr, &window);
      window.resize(width, 900);
      fresh->resize(width, 900);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      for (const std::string& cut : previews_cut(*fresh)) ADD_FAILURE() << "at start: " << cut;
      delete fresh;
    }
  }
  f.change([](settings::AppSettings& s) { s.interface.font_size = 14.0f; });
}

// What the search's "no match" state draws, whole and by its parts, for a search that finds
// nothing in a panel this wide.
std::map<std::string, QImage> drawn_no_matches(SettingsPanel& panel) {
  testing::search_field(testing::view(panel))->setText(QStringLiteral("zzzz"));
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
  std::map<std::string, QImage> drawn;
  auto* empty = ui::find_element<QWidget>(&panel, "settings-no-matches");
  if (!empty || !empty->isVisible()) return drawn;
  drawn["whole"] = empty->grab().toImage();
  int part = 0;
  for (QWidget* shown : empty->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (shown->isVisible())
      drawn[std::to_string(part++) + " " + shown->objectName().toStdString()] = shown->grab().toImage();
  return drawn;
}

// The search's "no match" state, made at one interface font size and shown after a change
// to another, draws as one made at the new size: its line of help keeps the width a start
// at that size gives it, in each language.
TEST(SettingsPanel, NoMatchesDrawsAsAFreshStartAfterTheFontSizeChanges) {
  for (const auto language : {settings::UiLanguage::En, settings::UiLanguage::Ja}) {
    for (const float size : {18.0f, 20.0f, 12.0f}) {
      SCOPED_TRACE(std::to_string(int(size)) + " px, " + (language == settings::UiLanguage::En ? "en" : "ja"));
      PageFixture f(PageFixture::Applied{});
      f.change([&](settings::AppSettings& s) {
        s.language = language;
        s.interface.font_size = 14.0f;
      });
      ASSERT_FALSE(drawn_no_matches(*f.panel).empty());  // made at the size before
      testing::search_field(testing::view(*f.panel))->clear();
      f.change([&](settings::AppSettings& s) { s.interface.font_size = size; });
      ASSERT_EQ(QApplication::font().pixelSize(), int(size));
      const auto live = drawn_no_matches(*f.panel);
      QWidget window;
      auto* fresh_panel = new SettingsPanel(f.store, nullptr, nullptr, &window);
      window.resize(1200, 900);
      fresh_panel->resize(1200, 900);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      const auto fresh = drawn_no_matches(*fresh_panel);
      ASSERT_TRUE(fresh.contains("2 empty-description"));
      for (const auto& [part, image] : fresh) {
        ASSERT_TRUE(live.contains(part)) << part;
        EXPECT_TRUE(live.at(part) == image)
            << part << " draws otherwise in " << live.at(part).width() << "x" << live.at(part).height()
            << " px than one made at this size in " << image.width() << "x" << image.height();
      }
      delete fresh_panel;
      // The next tests start at the default size, in English.
      f.change([](settings::AppSettings& s) {
        s.language = settings::UiLanguage::En;
        s.interface.font_size = 14.0f;
      });
    }
  }
}

// Squeezed as a tab in half a split centre, with the tool sidebar open at the window's first
// size and narrower still, every page shows its texts and its controls whole inside its
// view, wrapping and stacking where it must, and scrolls down only; the widths come in an
// order that narrows, widens and narrows the tab again.
TEST(SettingsPanel, SqueezedEveryPageShowsItsTextsAndControlsWhole) {
  for (const auto language : {settings::UiLanguage::En, settings::UiLanguage::Ja}) {
    PageFixture f(PageFixture::Applied{});
    f.change([&](settings::AppSettings& s) { s.language = language; });
    for (int width : {800, 420, 320, 560, 360}) {
      f.window.resize(width, 760);
      f.panel->resize(width, 760);
      for (std::size_t category = 0; category < SETTINGS_CATEGORIES.size(); ++category) {
        SCOPED_TRACE(std::string(i18n::current_locale()) + " " + std::to_string(width) + " px, " +
                     std::string(SETTINGS_CATEGORIES[category].id));
        f.panel->show_category(category);
        QApplication::processEvents();
        auto* page = qobject_cast<QScrollArea*>(testing::page_widget(testing::view(*f.panel), int(category)));
        ASSERT_NE(page, nullptr);
        // Read once the page's layouts have settled, as the user sees it: a label that wraps
        // takes its height only on a later pass of the event loop.
        std::vector<std::string> faults;
        const bool whole = QTest::qWaitFor(
            [&] {
              faults = testing::cuts_of_tab(*f.panel);
              for (std::string& fault : testing::cuts_on_page(*page)) faults.push_back(std::move(fault));
              return faults.empty();
            },
            1000);
        if (!whole)
          for (const std::string& fault : faults) ADD_FAILURE() << fault;
      }
    }
  }
  i18n::set_locale("en");
}

// Japanese breaks a line between almost any two letters: no wrapped text on any page (a row's
// title or description, a group's description, a status line) ends on a line of one letter
// with its full stop, at each interface font size and in a wide tab and narrower ones.
QString without_spaces(QString text) {
  text.remove(QRegularExpression(QStringLiteral("\\s")));
  return text;
}

TEST(SettingsPanel, NoDescriptionsLastLineHoldsALoneLetter) {
  PageFixture f(PageFixture::Applied{});
  f.change([](settings::AppSettings& s) { s.language = settings::UiLanguage::Ja; });
  for (const float size : {14.0f, 18.0f, 12.0f}) {
    f.change([&](settings::AppSettings& s) { s.interface.font_size = size; });
    for (int width : {1100, 800, 560, 420}) {
      f.window.resize(width, 760);
      f.panel->resize(width, 760);
      int checked = 0;
      int titles_checked = 0;
      for (std::size_t category = 0; category < SETTINGS_CATEGORIES.size(); ++category) {
        SCOPED_TRACE(std::to_string(int(size)) + " px, " + std::to_string(width) + " px wide, " +
                     std::string(SETTINGS_CATEGORIES[category].id));
        f.panel->show_category(category);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        QWidget* page = testing::page_widget(testing::view(*f.panel), int(category));
        ASSERT_NE(page, nullptr);
        std::vector<QWidget*> described;
        for (QWidget* texts : page->findChildren<QWidget*>(QStringLiteral("setting-texts")))
          if (texts->isVisible() && !texts->accessibleDescription().isEmpty()) described.push_back(texts);
        for (QLabel* label : page->findChildren<QLabel*>())
          if (label->isVisible() && label->wordWrap()) described.push_back(label);
        // A row's title is drawn first, over its description: its lines are the first ones
        // that together make the whole title.
        for (QWidget* texts : page->findChildren<QWidget*>(QStringLiteral("setting-texts"))) {
          if (!texts->isVisible()) continue;
          const QString title = without_spaces(texts->accessibleName());
          const QStringList lines = testsupport::drawn_lines(*texts);
          QString drawn;
          int title_lines = 0;
          while (title_lines < lines.size() && drawn.size() < title.size())
            drawn += without_spaces(lines[title_lines++]);
          ASSERT_EQ(drawn, title) << lines.join(QStringLiteral(" | ")).toStdString();
          if (title_lines < 2) continue;
          ++titles_checked;
          const QString& last = lines[title_lines - 1];
          EXPECT_GT(std::count_if(last.begin(), last.end(), [](QChar c) { return c.isLetterOrNumber(); }), 1)
              << "title: " << lines.mid(0, title_lines).join(QStringLiteral(" | ")).toStdString();
        }
        for (QWidget* texts : described) {
          const QStringList lines = testsupport::drawn_lines(*texts);
          if (lines.size() < 2) continue;
          ++checked;
          const auto letters =
              std::count_if(lines.back().begin(), lines.back().end(), [](QChar c) { return c.isLetterOrNumber(); });
          EXPECT_GT(letters, 1) << texts->objectName().toStdString() << ": "
                                << lines.join(QStringLiteral(" | ")).toStdString();
        }
      }
      EXPECT_GT(checked, 10);
      if (width <= 560) {
        EXPECT_GT(titles_checked, 0) << "no title wrapped at " << width << " px";
      }
    }
  }
  // The next tests start at the default size, in English.
  f.change([](settings::AppSettings& s) {
    s.interface.font_size = 14.0f;
    s.language = settings::UiLanguage::En;
  });
  i18n::set_locale("en");
}

}  // namespace
}  // namespace korvane::settings_panel

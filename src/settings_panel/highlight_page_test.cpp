// The Highlighting page over a real store: the rules table's edits, drops and colour
// texts, and the preview over the rule set that terminals use.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <string>

#include "i18n/i18n.h"
#include "settings/app_values.h"
#include "settings_panel/highlight_preview.h"
#include "settings_panel/highlight_rules_view.h"
#include "settings_panel/settings_panel.h"
#include "settings_panel/settings_view.h"
#include "settings_panel/testing/highlight_rows.h"
#include "shared/color_picker.h"
#include "shared/drag.h"
#include "shared/input.h"
#include "shared/testing/color_picker_watch.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "settings/testing/wait_for_saves.h"
#include "settings_panel/testing/settings_pages.h"
#include "settings_panel/testing/settings_view_watch.h"
#include "settings_panel/testing/settings_panel_watch.h"

namespace korvane::settings_panel {
namespace {

using settings::HighlightRule;

// A shown panel over a real store in a temporary directory. The directory is the first member and
// so the last to be destroyed, after the store that saves into it; the context likewise outlives
// the window and panel that watch it.
struct RulesFixture {
  testsupport::TempDir dir;
  std::shared_ptr<settings::SettingsStore> store = settings::load_settings(dir.path() / "settings.json").store;
  settings::AppContext context;
  QWidget window;
  SettingsPanel* panel = nullptr;

  explicit RulesFixture(std::vector<HighlightRule> rules) {
    i18n::set_locale("en");
    // The rules go in before the panel exists, so the table reads them as its starting state and
    // not as a change from outside.
    settings::update_settings(*store, [&](settings::AppSettings& s) { s.terminal_highlight.rules = rules; });
    panel = new SettingsPanel(store, nullptr, &context, &window);
    window.resize(1200, 800);
    panel->resize(1200, 800);
    window.show();
    window.activateWindow();
    // Widgets get the keyboard focus only in an active window, and several tests check the focus.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    // Index 3 is the highlighting page, the same index at which the tests read its groups.
    panel->show_category(3);
  }
  ~RulesFixture() {
    // Deleted here, ahead of the members: the wait for saves below must come after the panel's
    // last edit. Deleting it also takes it out of the window, so the window does not delete it
    // again.
    delete panel;
    // Pages replaced on a refresh go later; their previews watch the context until then.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settings::testing::wait_for_saves(*store);
  }
  HighlightRulesView& view() { return *panel->highlight_rules(); }
  std::vector<std::string> stored_patterns() const {
    std::vector<std::string> out;
    for (const auto& rule : settings::settings_snapshot(*store)->terminal_highlight.rules) out.push_back(rule.pattern);
    return out;
  }
  std::uint32_t stored_color(std::size_t i) const {
    return settings::settings_snapshot(*store)->terminal_highlight.rules.at(i).color;
  }
};

// Each pattern is the rule's one-based starting place, so an order of rules can be read straight
// from the patterns.
std::vector<HighlightRule> three_rules() {
  return {{true, "1", "", 0x111111, false}, {true, "2", "", 0x222222, false}, {true, "3", "", 0x333333, false}};
}

// Plays a drag without the mouse by sending the row the events it would get. The payload has the
// form that the rows read, the id, a space and the index: a rule with id 7 in the first row gives
// "7 0".
void drop(HighlightRulesView& view, std::size_t from, std::size_t onto) {
  auto* target = testing::rule_row(view, onto);
  QMimeData data;
  const QByteArray bytes =
      QByteArray::number(qulonglong(view.editor().rows()[from].id)) + ' ' + QByteArray::number(qulonglong(from));
  data.setData(shared::private_mime_type(kDraggedRuleMime), bytes);
  const QPoint at = target->rect().center();
  // The enter event must go first, since QApplication delivers a drop to the widget that took the
  // enter before it.
  QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent dropped(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &dropped);
}

TEST(HighlightPage, GroupTitlesInJapanese) {
  RulesFixture f(three_rules());
  i18n::set_locale("ja");
  // The groups hold texts that are already localized, so the page has to be rendered again before
  // the new language appears in them.
  f.panel->render();
  const auto& groups = testing::pages(testing::view(*f.panel))[3].groups;
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].title, QString::fromUtf8("全般"));
  EXPECT_EQ(groups[1].title, QString::fromUtf8("プレビュー"));
  EXPECT_EQ(groups[2].title, QString::fromUtf8("ルール（3）"));
  // The locale belongs to the process and not to the fixture, so it is set back by hand.
  i18n::set_locale("en");
}

TEST(HighlightPage, DropsMoveARuleOntoTheTargetsPlace) {
  struct Case {
    std::size_t from, onto;
    std::vector<std::string> expected;
  };
  // The moved rule ends at the target's index. Rule 1 dropped from 0 onto 2 gives 2, 3, 1, so it
  // lands behind the target when it moves down; from 2 onto 0 it lands in front. A drop on the row
  // itself changes nothing.
  for (const Case& c : {Case{0, 2, {"2", "3", "1"}}, Case{2, 0, {"3", "1", "2"}}, Case{1, 1, {"1", "2", "3"}}}) {
    RulesFixture f(three_rules());
    // Fetched before the drop to be compared by address after it: a table that rebuilt its rows
    // would have a new input here.
    auto* moved_input = testing::pattern_input(f.view(), c.from);
    drop(f.view(), c.from, c.onto);
    EXPECT_EQ(f.stored_patterns(), c.expected) << c.from << " onto " << c.onto;
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < testing::rule_rows(f.view()).size(); ++i)
      shown.push_back(testing::pattern_input(f.view(), i)->text().toStdString());
    EXPECT_EQ(shown, c.expected) << "the rows are laid out in the new order";
    // The moved rule's pattern is from + 1. In the first case that is "1", found at index 2 of the
    // expected order, where the old input must now stand.
    const auto now =
        std::size_t(std::find(c.expected.begin(), c.expected.end(), std::to_string(c.from + 1)) - c.expected.begin());
    EXPECT_EQ(testing::pattern_input(f.view(), now), moved_input) << "the moved row keeps its inputs";
  }
}

// The table's rows are made when the page first shows: rules changed before that show
// in it, one visible row each, in order.
TEST(HighlightPage, RulesChangedBeforeThePageFirstShowsAppearInIt) {
  testsupport::TempDir dir;
  auto store = settings::load_settings(dir.path() / "settings.json").store;
  settings::update_settings(*store, [](settings::AppSettings& s) { s.terminal_highlight.rules = three_rules(); });
  QWidget window;
  auto* panel = new SettingsPanel(store, nullptr, nullptr, &window);
  window.resize(1200, 800);
  panel->resize(1200, 800);
  window.show();
  // The table has no editor at this point, so this change passes it by; the rows made at the first
  // show read the settings as they are then. Without rule 1 and with rule 4 added, that is 2, 3,
  // 4.
  settings::update_settings(*store, [](settings::AppSettings& s) {
    s.terminal_highlight.rules.erase(s.terminal_highlight.rules.begin());
    s.terminal_highlight.rules.push_back({true, "4", "", 0x444444, false});
  });
  panel->show_category(3);
  std::vector<std::string> shown;
  // Children are found in the order they were added, which for rows built once is their order in
  // the table.
  for (auto* input : testing::page_widget(testing::view(*panel), 3)->findChildren<shared::TextInput*>())
    if (input->objectName().startsWith("highlight-rule-pattern") && input->isVisibleTo(panel))
      shown.push_back(input->text().toStdString());
  EXPECT_EQ(shown, (std::vector<std::string>{"2", "3", "4"}));
  delete panel;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  settings::testing::wait_for_saves(*store);
}

TEST(HighlightPage, TypingKeepsFocusAndCaretWhileEachKeyIsSaved) {
  RulesFixture f(three_rules());
  auto* input = testing::pattern_input(f.view(), 1);
  input->setFocus();
  // With the caret in front of the "2", typing "ab" gives "ab2" and leaves the caret at 2. A
  // rebuilt row would start with the caret at 0.
  input->setCursorPosition(0);
  QTest::keyClicks(input, "ab");
  // Lets queued events run, so a rebuild that was merely postponed would show up in the checks
  // below.
  QApplication::processEvents();
  EXPECT_EQ(f.stored_patterns()[1], "ab2");
  EXPECT_EQ(testing::pattern_input(f.view(), 1), input) << "no rebuild after the editor's own saves";
  EXPECT_TRUE(input->hasFocus());
  EXPECT_EQ(input->cursorPosition(), 2);
  // A change of another setting leaves the rows; a change of the rules from elsewhere rebuilds them.
  settings::update_settings(*f.store, [](settings::AppSettings& s) { s.terminal_highlight.enabled = true; });
  EXPECT_EQ(testing::pattern_input(f.view(), 1), input);
  settings::update_settings(*f.store,
                            [](settings::AppSettings& s) { s.terminal_highlight.rules[0].pattern = "outside"; });
  // The rebuild has deleted the old rows, so `input` dangles from here on and the field is looked
  // up again.
  EXPECT_EQ(testing::pattern_input(f.view(), 0)->text(), "outside");
}

TEST(HighlightPage, PatternErrorsShowBelowTheInputAndAreStored) {
  struct Case {
    std::string pattern;
    QString error;
  };
  // The cases run one after another on the same row, so they also check that a message goes away:
  // the 500 letters after "(" must hide the label again.
  const std::vector<Case> cases = {
      {"", ""},
      {"(", "Not a valid regular expression"},
      {std::string(500, 'a'), ""},
      {std::string(501, 'a'), "Can’t be longer than 500 characters"},
      {[] {
         // Each of these characters takes three bytes in UTF-8, so the pattern has 1500 bytes but
         // 500 characters. It passes because the limit counts characters.
         std::string cjk;
         for (int i = 0; i < 500; ++i) cjk += "\xe6\xbc\xa2";
         return cjk;
       }(),
       ""},
      {R"(\pL{1000})", "This regular expression is too complex"},
  };
  RulesFixture f({{true, "x", "", 0x111111, false}});
  auto* pattern = testing::pattern_input(f.view(), 0);
  for (const auto& c : cases) {
    pattern->setText(QString::fromStdString(c.pattern));
    // setText does not emit textEdited, which stands for edits by the user, so the signal the row
    // listens to is sent by hand.
    Q_EMIT pattern->textEdited(pattern->text());
    EXPECT_EQ(testing::error_label(f.view(), 0)->text(), c.error) << c.pattern.substr(0, 20);
    EXPECT_EQ(testing::error_label(f.view(), 0)->isVisibleTo(testing::rule_row(f.view(), 0)), !c.error.isEmpty());
    EXPECT_EQ(f.stored_patterns()[0], c.pattern) << "stored as typed";
  }
}

TEST(HighlightPage, ColourTextAppliesOnlyAColourAndFallsBackOnLeaving) {
  struct Case {
    QString typed;
    std::uint32_t stored;
    QString after_leaving;
  };
  // Each key is an edit of its own, so the texts are also tried while half typed. "#e146" passes
  // through "#e14" and the stored colour still stays 0x111111, so the three-digit form does not
  // count as a colour.
  const std::vector<Case> cases = {
      {" #E14646 ", 0xE14646, "#e14646"}, {"E1464A", 0xE1464A, "#e1464a"}, {"#e146", 0x111111, "#111111"},
      {"##e14646", 0x111111, "#111111"},  {"red", 0x111111, "#111111"},
  };
  for (const auto& c : cases) {
    RulesFixture f({{true, "x", "", 0x111111, false}});
    auto* color = testing::color_input(f.view(), 0);
    color->setFocus();
    // The first key then replaces the old text instead of adding to it.
    color->selectAll();
    QTest::keyClicks(color, c.typed);
    EXPECT_EQ(f.stored_color(0), c.stored) << c.typed.toStdString();
    EXPECT_EQ(shared::hsla_to_rgb(shared::testing::value(*testing::picker(f.view(), 0))), c.stored)
        << "the picker follows a valid text";
    EXPECT_EQ(color->text(), c.typed) << "no echo into the text being typed";
    // Moving the focus to another field is what makes the colour input put back the colour in
    // force, in its normal form.
    testing::note_input(f.view(), 0)->setFocus();
    EXPECT_EQ(color->text(), c.after_leaving);
  }
  RulesFixture f({{true, "x", "", 0x111111, false}});
  auto* color = testing::color_input(f.view(), 0);
  color->setFocus();
  // The text is no colour with these letters in it, so nothing is stored and Escape has an entry
  // to undo.
  QTest::keyClicks(color, "zz");
  QTest::keyClick(color, Qt::Key_Escape);
  EXPECT_EQ(color->text(), "#111111") << "Escape brings the colour in force back";
}

TEST(HighlightPage, FeaturedColoursStoreTheirExactRgb) {
  RulesFixture f({{true, "x", "", 0x111111, false}});
  auto* picker = testing::picker(f.view(), 0);
  picker->click();  // the popover with the featured colours
  for (std::size_t i = 0; i < shared::kFeaturedColors.size(); ++i) {
    auto* swatch = ui::find_element<QAbstractButton>(
        picker, picker->objectName().toStdString() + "-featured-" + std::to_string(i));
    ASSERT_NE(swatch, nullptr);
    swatch->click();
    // The picker works in HSLA, so this also checks that the way there and back loses nothing to
    // rounding for any featured colour.
    EXPECT_EQ(f.stored_color(0), shared::kFeaturedColors[i]) << i;
    EXPECT_EQ(testing::color_input(f.view(), 0)->text(),
              QStringLiteral("#%1").arg(shared::kFeaturedColors[i], 6, 16, QLatin1Char('0')));
  }
}

TEST(HighlightPage, AddAndDeleteSaveAtOnce) {
  RulesFixture f({});
  auto* empty = f.view().findChild<QLabel*>("highlight-rules-empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->isVisibleTo(&f.view()));
  f.view().add_rule();
  ASSERT_EQ(testing::rule_rows(f.view()).size(), 1u);
  // A new rule is switched on, with no pattern or note, the default colour and no notification.
  EXPECT_EQ(settings::settings_snapshot(*f.store)->terminal_highlight.rules.at(0),
            (HighlightRule{true, "", "", 0xE14646, false}));
  EXPECT_FALSE(empty->isVisibleTo(&f.view()));
  EXPECT_TRUE(testing::pattern_input(f.view(), 0)->hasFocus()) << "the new rule's pattern takes the focus";
  // The focus is in the pattern of the row being deleted. No other row is left to take it, so it
  // goes to the add button.
  f.view().delete_rule(f.view().editor().rows()[0].id);
  EXPECT_TRUE(settings::settings_snapshot(*f.store)->terminal_highlight.rules.empty());
  EXPECT_EQ(QApplication::focusWidget(), ui::find_element(&f.view(), "add-highlight-rule"))
      << "the focus stays in the table";
  EXPECT_TRUE(empty->isVisibleTo(&f.view()));
}

using Runs = std::vector<std::vector<std::pair<std::string, std::uint32_t>>>;

// Turns the spans into the texts they cover. A span holds byte offsets with the end excluded, so
// its length is end minus start; runs() returns one entry per sample line, so the same index
// serves both.
Runs runs_of(const HighlightPreview& preview) {
  Runs out;
  const auto all = preview.runs();
  for (std::size_t i = 0; i < all.size(); ++i) {
    out.emplace_back();
    for (const auto& span : all[i])
      out.back().emplace_back(std::string(HIGHLIGHT_PREVIEW_LINES[i].substr(span.start, span.end - span.start)),
                              span.color);
  }
  return out;
}

TEST(HighlightPreview, ColoursTheSampleAsTerminalsDo) {
  settings::AppContext context;
  HighlightPreview preview(&context);
  // Five empty entries: a line without matches still has its place in the result.
  EXPECT_EQ(runs_of(preview), Runs(5)) << "no rule set installed yet";
  auto rules = settings::default_settings().terminal_highlight.rules;
  context.compiled_highlight_rules.publish(settings::compile_highlight_rules(true, rules));
  constexpr std::uint32_t number = 0x5F74E8, time = 0xAF7007, ok = 0x22913E, ip = 0x1888A3, warn = 0x7B8312,
                          error = 0xE14646;
  // In "2.31s" and "5s" the digits before the s stay plain; the 2 and 5 of the last line are those
  // of "2/5". INFO gets no colour either.
  const Runs expected = {
      {{"01", number}},
      {{"09:12:03", time}, {"READY", ok}, {"0.0.0.0", ip}, {"8080", number}},
      {{"09:12:41", time}, {"WARN", warn}, {"2", number}},
      {{"09:13:07", time}, {"ERROR", error}, {"10.20.3.15", ip}, {"5432", number}},
      {{"09:13:08", time}, {"2", number}, {"5", number}},
  };
  EXPECT_EQ(runs_of(preview), expected);
  // The same rules are compiled again, this time switched off, so the missing colours come from
  // the switch alone.
  context.compiled_highlight_rules.publish(settings::compile_highlight_rules(false, rules));
  EXPECT_EQ(runs_of(preview), Runs(5)) << "switched off: no colours";
}

TEST(HighlightPreview, LineHeightSnapsToDevicePixels) {
  struct Case {
    double size, factor, scale, expected;
  };
  // Half device pixels go down: 10 x 1.25 is 12.5 and becomes 12, but at scale 2 it is 25 whole
  // device pixels and stays 12.5. At scale 1.5, 13 x 1.5 is 29.25 device pixels, which become 29,
  // or 58/3 logical ones. The last case, 0.2, meets the lower bound of 1.
  for (const Case& c : {Case{13, 1.54, 1, 20}, Case{10, 1.25, 1, 12}, Case{10, 1.3, 1, 13}, Case{10, 1.25, 2, 12.5},
                        Case{13, 1.5, 1.5, 58.0 / 3}, Case{1, 0.2, 1, 1}}) {
    EXPECT_DOUBLE_EQ(snapped_line_height(c.size, c.factor, c.scale), c.expected)
        << c.size << " x " << c.factor << " at " << c.scale;
  }
}

}  // namespace
}  // namespace korvane::settings_panel

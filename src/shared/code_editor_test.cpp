// The code editor as a user types into it: the text it hands back, the modified flag, the
// caret, indentation, and highlighting that reaches the lines on screen and no others.
#include "shared/code_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "shared/qt_theme.h"
#include "shared/syntax/parse_threads.h"
#include "shared/theme_kit.h"

namespace korvane::shared {
namespace {

// Every line of the document as the widget holds it, joined by '\n'.
QString document_text(const CodeEditor& editor) {
  QStringList lines;
  // Reads the blocks directly, without the mirror behind text(), so comparing the two shows
  // whether the mirror has drifted.
  for (QTextBlock block = editor.document()->firstBlock(); block.isValid(); block = block.next()) lines << block.text();
  return lines.join(QLatin1Char('\n'));
}

// Looks at the formats in the line's layout, where style_block puts them. A line not yet styled
// has none, and neither has a plain one.
bool styled(const CodeEditor& editor, int line) {
  return !editor.document()->findBlockByNumber(line).layout()->formats().isEmpty();
}

// Members are built in order and destroyed in reverse, so the worker threads exist before the
// editor and outlast it. The editor must really be shown, as the number of lines styled comes from
// its viewport's height.
struct Shown {
  syntax::ParseThreads threads;
  CodeEditor editor{"code", threads.workers()};
  Shown() {
    editor.resize(600, 300);
    editor.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.setFocus();
  }
};

TEST(CodeEditor, TextSurvivesTypingPastingUndoAndRedo) {
  Shown s;
  CodeEditor& e = s.editor;
  const QString nbsp = QString(QChar(0x00A0));
  e.set_text(QStringLiteral("alpha\nbeta") + nbsp + QStringLiteral("\n"));
  EXPECT_EQ(e.text(), document_text(e));
  EXPECT_TRUE(e.text().contains(nbsp)) << "a no-break space must not turn into a space";

  // The text ends in a line break, so the caret lands on the empty third line.
  QTest::keyClick(&e, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(&e, QStringLiteral("gamma"));
  // keyPressEvent turns this into an ordinary new line; the check for LineSeparator below depends
  // on it.
  QTest::keyClick(&e, Qt::Key_Return, Qt::ShiftModifier);
  // Goes past keyPressEvent, so the mirror learns of it only through the document's change signal.
  // The emoji takes two code units, which would expose offsets counted in characters.
  e.insertPlainText(QStringLiteral("δ😀"));  // as an input method commits it
  QApplication::clipboard()->setText(QStringLiteral("one\ntwo\n"));
  e.paste();
  QTest::keyClick(&e, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(&e, Qt::Key_Delete);
  EXPECT_EQ(e.text(), QStringLiteral("lpha\nbeta") + nbsp + QStringLiteral("\ngamma\nδ😀one\ntwo\n"));
  EXPECT_FALSE(e.text().contains(QChar(QChar::LineSeparator)));
  EXPECT_EQ(e.text(), document_text(e));
  // How typing is grouped into undo steps is Qt's choice, so the checks compare mirror and
  // document without naming an expected text.
  for (int i = 0; i < 4; ++i) e.undo();
  EXPECT_EQ(e.text(), document_text(e));
  for (int i = 0; i < 2; ++i) e.redo();
  EXPECT_EQ(e.text(), document_text(e));
  e.selectAll();
  QTest::keyClick(&e, Qt::Key_Backspace);
  EXPECT_EQ(e.text(), QString());
}

TEST(CodeEditor, ModifiedComparesWithTheSavedText) {
  Shown s;
  CodeEditor& e = s.editor;
  e.set_text(QStringLiteral("abc"));
  // Attached after the load, so that only flips caused by typing are counted.
  QSignalSpy flips(&e, &CodeEditor::modified_changed);
  EXPECT_FALSE(e.is_modified());
  QTest::keyClick(&e, Qt::Key_End);
  QTest::keyClicks(&e, QStringLiteral("d"));
  EXPECT_TRUE(e.is_modified());
  QTest::keyClick(&e, Qt::Key_Backspace);
  EXPECT_FALSE(e.is_modified()) << "typing a character and deleting it is no change";
  // One flip to true at "abcd" and one back to false at "abc".
  EXPECT_EQ(flips.count(), 2);
  // Same length, other text.
  QTest::keyClick(&e, Qt::Key_Backspace);
  // "abx" is as long as the saved "abc", so the length check cannot decide and the contents must
  // be compared.
  QTest::keyClicks(&e, QStringLiteral("x"));
  EXPECT_TRUE(e.is_modified());
  e.mark_saved();
  EXPECT_FALSE(e.is_modified());
  e.set_text(QStringLiteral("new"));
  EXPECT_FALSE(e.is_modified());
}

TEST(CodeEditor, CaretIndentationAndNewLines) {
  Shown s;
  CodeEditor& e = s.editor;
  QSignalSpy moves(&e, &CodeEditor::caret_moved);
  e.set_text(QStringLiteral("😀x\n"));
  // One key press steps over both halves of the surrogate pair, from column 0 to 2.
  QTest::keyClick(&e, Qt::Key_Right);
  EXPECT_EQ(e.caret_column(), 2) << "an emoji is two UTF-16 code units";
  ASSERT_FALSE(moves.isEmpty());
  EXPECT_EQ(moves.last().at(1).toInt(), 2);

  e.set_indentation(4, false);
  e.set_text(QStringLiteral("ab"));
  QTest::keyClick(&e, Qt::Key_End);
  // The caret is at column 2 with stops every four, so two spaces go in.
  QTest::keyClick(&e, Qt::Key_Tab);
  EXPECT_EQ(e.text(), QStringLiteral("ab  ")) << "spaces up to the next tab stop";
  // The spaces in "ab  " are trailing; with no leading ones to copy, the new line starts empty.
  QTest::keyClick(&e, Qt::Key_Return);
  QTest::keyClicks(&e, QStringLiteral("c"));
  EXPECT_EQ(e.text(), QStringLiteral("ab  \nc"));
  e.set_text(QStringLiteral("    key: 1"));
  QTest::keyClick(&e, Qt::Key_End);
  QTest::keyClick(&e, Qt::Key_Return);
  EXPECT_EQ(e.text(), QStringLiteral("    key: 1\n    ")) << "a new line keeps the indentation";
  EXPECT_EQ(e.caret_line(), 1);
  // Only the caret's line loses its four spaces; the line above keeps its own.
  QTest::keyClick(&e, Qt::Key_Backtab);
  EXPECT_EQ(e.text(), QStringLiteral("    key: 1\n"));

  e.set_indentation(4, true);
  e.set_text(QString());
  QTest::keyClick(&e, Qt::Key_Tab);
  EXPECT_EQ(e.text(), QStringLiteral("\t"));
}

TEST(CodeEditor, HighlightsTheLinesOnScreenAndThoseScrolledTo) {
  Shown s;
  CodeEditor& e = s.editor;
  QString yaml;
  for (int i = 0; i < 5000; ++i) yaml += QStringLiteral("key%1: value # note\n").arg(i);
  // With "long: " in front the line has 20,007 characters.
  yaml += QStringLiteral("long: ") + QString(20001, QLatin1Char('x')) + QStringLiteral("\n");
  e.set_language("yaml");
  e.set_text(yaml);
  EXPECT_TRUE(styled(e, 0));
  EXPECT_FALSE(styled(e, 4000)) << "a line far below the screen costs nothing yet";
  e.go_to_line(4000);
  EXPECT_TRUE(styled(e, 4000));
  // Keys that scroll move the top line with the scroll bar's signals held.
  QTest::keyClick(&e, Qt::Key_End, Qt::ControlModifier);
  EXPECT_FALSE(styled(e, 5000)) << "a line over 20,000 characters stays plain";
  EXPECT_TRUE(styled(e, 4999));

  // An edit restyles its line at once.
  e.go_to_line(0);
  QTest::keyClicks(&e, QStringLiteral("# "));
  const auto formats = e.document()->firstBlock().layout()->formats();
  ASSERT_EQ(formats.size(), 1);
  EXPECT_EQ(formats.front().start, 0);
  // A block's length counts its separator, hence the minus one.
  EXPECT_EQ(formats.front().length, e.document()->firstBlock().length() - 1) << "the whole line is a comment now";

  e.set_language("text");
  EXPECT_FALSE(styled(e, 1));
}

TEST(CodeEditor, ALargeFileIsStyledBeforeAndAfterItsTreeComes) {
  Shown s;
  CodeEditor& e = s.editor;
  QString yaml;
  for (int i = 0; i < 10000; ++i) yaml += QStringLiteral("key%1:\n  name: value # note\n").arg(i);
  e.set_language("yaml");
  e.set_text(yaml);
  // Counts only rows that fit completely, so each line checked is in view.
  const int shown = e.viewport()->height() / e.fontMetrics().lineSpacing();
  ASSERT_GT(shown, 5);
  for (int line : {0, shown - 1}) EXPECT_TRUE(styled(e, line)) << line;
  QTest::keyClicks(&e, QStringLiteral("# "));
  // The worker's tree restyles the screen; the typed comment stays one.
  EXPECT_TRUE(QTest::qWaitFor([&] { return e.document()->firstBlock().layout()->formats().size() == 1; }, 20000));
  for (int line = 0; line < shown; ++line) EXPECT_TRUE(styled(e, line)) << line;
  // Far down, nested lines are styled at once, and again once the tree comes.
  e.go_to_line(19999);
  EXPECT_TRUE(styled(e, 19999));
  EXPECT_TRUE(QTest::qWaitFor([&] { return styled(e, 19999) && styled(e, 19998); }, 20000));
}

TEST(CodeEditor, AThemeSwitchRecoloursTheLinesShown) {
  // Static, so the kit applied last is still alive when the test has ended.
  static shared::ThemeKit kit;
  kit.switch_mode(false);
  shared::apply_kit_to_qt(kit);
  Shown s;
  CodeEditor& e = s.editor;
  e.set_language("python");
  e.set_text(QStringLiteral("def f():\n    return 1\n"));
  auto keyword_colour = [&] {
    const auto formats = e.document()->firstBlock().layout()->formats();
    return formats.isEmpty() ? QColor() : formats.front().format.foreground().color();
  };
  const QColor light = keyword_colour();
  ASSERT_TRUE(light.isValid());
  kit.switch_mode(true);
  shared::apply_kit_to_qt(kit);
  EXPECT_TRUE(QTest::qWaitFor([&] { return keyword_colour() != light; }, 5000));
  // syntax_color darkens the hues on a light background only.
  EXPECT_GT(keyword_colour().lightness(), light.lightness()) << "brighter hues on the dark background";
  kit.switch_mode(false);
  shared::apply_kit_to_qt(kit);
  // The colour is worked out again from the kit, so switching back must give exactly the first
  // one.
  EXPECT_TRUE(QTest::qWaitFor([&] { return keyword_colour() == light; }, 5000));
}

TEST(CodeEditor, GoToLineClampsAndReadOnlyKeepsTheCaret) {
  Shown s;
  CodeEditor& e = s.editor;
  e.set_text(QStringLiteral("one two\nTwo three\n"));
  e.go_to_line(99);
  // The text has three blocks, the last one empty, so 99 is clamped to 2.
  EXPECT_EQ(e.caret_line(), 2);
  e.set_read_only(true);
  e.go_to_line(0);
  // Read-only keys go to the base class, which must leave the text alone but still move the caret
  // on Down.
  QTest::keyClicks(&e, QStringLiteral("zz"));
  QTest::keyClick(&e, Qt::Key_Down);
  EXPECT_EQ(e.text(), QStringLiteral("one two\nTwo three\n"));
  EXPECT_EQ(e.caret_line(), 1) << "the caret still walks a read-only text";
}

}  // namespace
}  // namespace korvane::shared

#include "ui/keymap/keystroke.h"

#include <gtest/gtest.h>

#include <Qt>

namespace korvane::ui {
namespace {

TEST(Keystroke, ReadsAndWritesTheTextForm) {
  struct Case {
    const char* text;
    bool reads;
    Keystroke expected;
    const char* written;  // canonical form
  };
  const Case cases[] = {
      {"ctrl-shift-n", true, {true, false, true, false, false, "n"}, "ctrl-shift-n"},
      {"alt-1", true, {false, true, false, false, false, "1"}, "alt-1"},
      {"shift-pageup", true, {false, false, true, false, false, "pageup"}, "shift-pageup"},
      {"f3", true, {false, false, false, false, false, "f3"}, "f3"},
      {"ctrl--", true, {true, false, false, false, false, "-"}, "ctrl--"},
      {"ctrl-,", true, {true, false, false, false, false, ","}, "ctrl-,"},
      {"ctrl-\\", true, {true, false, false, false, false, "\\"}, "ctrl-\\"},
      {"-", true, {false, false, false, false, false, "-"}, "-"},
      {"shift-win-alt-ctrl-fn-k", true, {true, true, true, true, true, "k"}, "fn-ctrl-alt-win-shift-k"},
      {"win-e", true, {false, false, false, true, false, "e"}, "win-e"},
      {"ctrl", true, {false, false, false, false, false, "ctrl"}, "ctrl"},
      {"", false, {}, ""},
      {"ctrl-", false, {}, ""},
      {"shift-", false, {}, ""},
      {"ctrl-N", false, {}, ""},
      {"ctrl-a ctrl-b", false, {}, ""},
      {" ctrl-a", false, {}, ""},
      {"ctrl-page-up", false, {}, ""},
      {"ctrl-é", false, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = parse_keystroke(c.text);
    ASSERT_EQ(read.has_value(), c.reads);
    if (!c.reads) continue;
    EXPECT_EQ(*read, c.expected);
    EXPECT_EQ(keystroke_text(*read), c.written);
  }
}

TEST(Keystroke, FromQtKeys) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;  // nullptr: no keystroke
  };
  const Case cases[] = {
      {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, "ctrl-shift-n"},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "ctrl-shift-tab"},
      {Qt::Key_Backtab, Qt::NoModifier, "shift-tab"},
      {Qt::Key_Return, Qt::NoModifier, "enter"},
      {Qt::Key_Enter, Qt::KeypadModifier, "enter"},
      {Qt::Key_Comma, Qt::ControlModifier, "ctrl-,"},
      {Qt::Key_Exclam, Qt::AltModifier | Qt::ShiftModifier, "alt-shift-1"},
      {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "ctrl-shift-="},
      {Qt::Key_F3, Qt::ShiftModifier, "shift-f3"},
      {Qt::Key_PageDown, Qt::ShiftModifier, "shift-pagedown"},
      {Qt::Key_K, Qt::MetaModifier, "win-k"},
      {Qt::Key_Control, Qt::ControlModifier, "ctrl-control"},
      {Qt::Key_unknown, Qt::NoModifier, nullptr},
      {Qt::Key_VolumeUp, Qt::NoModifier, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(none)");
    auto stroke = keystroke_from_qt(c.key, c.modifiers.toInt());
    ASSERT_EQ(stroke.has_value(), c.text != nullptr);
    if (c.text) {
      EXPECT_EQ(keystroke_text(*stroke), c.text);
    }
  }
}

}  // namespace
}  // namespace korvane::ui

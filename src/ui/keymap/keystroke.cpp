#include "ui/keymap/keystroke.h"

#include <Qt>
#include <array>
#include <utility>

namespace korvane::ui {
namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool valid_key_name(std::string_view key) {
  if (key.empty()) return false;
  if (key.size() == 1) {
    const char c = key.front();
    return c > ' ' && c < 0x7f && !(c >= 'A' && c <= 'Z');
  }
  for (char c : key)
    if (!is_word_char(c)) return false;
  return true;
}

struct Prefix {
  std::string_view text;
  bool Keystroke::*flag;
};

constexpr std::array<Prefix, 5> kPrefixes{{
    {"fn-", &Keystroke::function},
    {"ctrl-", &Keystroke::ctrl},
    {"alt-", &Keystroke::alt},
    {"win-", &Keystroke::platform},
    {"shift-", &Keystroke::shift},
}};

// US-layout shifted symbols and the key that carries them.
char unshifted(char c) {
  constexpr std::string_view shifted = "!@#$%^&*()_+{}|:\"<>?~";
  constexpr std::string_view base = "1234567890-=[]\\;',./`";
  const auto at = shifted.find(c);
  return at == std::string_view::npos ? c : base[at];
}

std::optional<std::string> named_key(int key) {
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return "tab";
    case Qt::Key_Return:
    case Qt::Key_Enter: return "enter";
    case Qt::Key_Escape: return "escape";
    case Qt::Key_Space: return "space";
    case Qt::Key_Backspace: return "backspace";
    case Qt::Key_Delete: return "delete";
    case Qt::Key_Insert: return "insert";
    case Qt::Key_Home: return "home";
    case Qt::Key_End: return "end";
    case Qt::Key_PageUp: return "pageup";
    case Qt::Key_PageDown: return "pagedown";
    case Qt::Key_Up: return "up";
    case Qt::Key_Down: return "down";
    case Qt::Key_Left: return "left";
    case Qt::Key_Right: return "right";
    case Qt::Key_Control: return "control";
    case Qt::Key_Alt: return "alt";
    case Qt::Key_Shift: return "shift";
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return "platform";
    default: break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return "f" + std::to_string(key - Qt::Key_F1 + 1);
  return std::nullopt;
}

}  // namespace

std::optional<Keystroke> parse_keystroke(std::string_view text) {
  Keystroke result;
  bool stripped = true;
  while (stripped) {
    stripped = false;
    for (const auto& prefix : kPrefixes) {
      if (text.size() > prefix.text.size() && text.starts_with(prefix.text)) {
        result.*prefix.flag = true;
        text.remove_prefix(prefix.text.size());
        stripped = true;
      }
    }
  }
  if (!valid_key_name(text)) return std::nullopt;
  result.key = std::string(text);
  return result;
}

std::string keystroke_text(const Keystroke& keystroke) {
  std::string text;
  for (const auto& prefix : kPrefixes)
    if (keystroke.*prefix.flag) text += prefix.text;
  return text + keystroke.key;
}

std::optional<Keystroke> keystroke_from_qt(int qt_key, unsigned qt_modifiers) {
  Keystroke result;
  result.ctrl = (qt_modifiers & Qt::ControlModifier) != 0;
  result.alt = (qt_modifiers & Qt::AltModifier) != 0;
  result.shift = (qt_modifiers & Qt::ShiftModifier) != 0 || qt_key == Qt::Key_Backtab;
  result.platform = (qt_modifiers & Qt::MetaModifier) != 0;
  if (auto name = named_key(qt_key)) {
    result.key = std::move(*name);
    return result;
  }
  if (qt_key > 0x20 && qt_key < 0x7f) {
    char c = static_cast<char>(qt_key);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (result.shift) c = unshifted(c);
    result.key = std::string(1, c);
    return result;
  }
  return std::nullopt;
}

}  // namespace korvane::ui

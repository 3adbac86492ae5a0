#pragma once

// A window chrome's title bar, tool switch and promotions: a test drives them as a user does.

#include "workspace/chrome/window_chrome.h"

namespace korvane::workspace {

struct WindowChromeWatch {
  static TitleBar* title_bar(const WindowChrome& chrome) { return chrome.title_bar_; }
  static ToolSwitch* tool_switch(const WindowChrome& chrome) { return chrome.tool_switch_; }
  // The notices feed of the start page.
  static promotion::Promotions* promotions(const WindowChrome& chrome) { return chrome.promotions_; }
};

namespace testing {

inline TitleBar* title_bar(const WindowChrome& chrome) {
  return WindowChromeWatch::title_bar(chrome);
}

inline ToolSwitch* tool_switch(const WindowChrome& chrome) {
  return WindowChromeWatch::tool_switch(chrome);
}

inline promotion::Promotions* promotions(const WindowChrome& chrome) {
  return WindowChromeWatch::promotions(chrome);
}

}  // namespace testing
}  // namespace korvane::workspace

#pragma once

// Helpers for the engine's tests: a terminal with its processor and a listener that keeps events.

#include <string>
#include <string_view>
#include <vector>

#include "vt/processor.h"
#include "vt/terminal.h"
#include "vt/utf8.h"

namespace korvane::vt::testing {

class RecordingListener : public Listener {
 public:
  void send_event(Event e) override { events.push_back(std::move(e)); }
  template <class T>
  std::vector<T> of() const {
    std::vector<T> out;
    for (const Event& e : events) {
      if (auto* p = std::get_if<T>(&e)) out.push_back(*p);
    }
    return out;
  }
  // The replies to the program, joined.
  std::string replies(WindowSize size = {24, 80, 8, 16}, Rgb color = {1, 2, 3}) const {
    std::string out;
    for (const Event& e : events) {
      if (auto* w = std::get_if<event::PtyWrite>(&e)) out += w->text;
      if (auto* c = std::get_if<event::ColorRequest>(&e)) out += c->format(color);
      if (auto* s = std::get_if<event::TextAreaSizeRequest>(&e)) out += s->format(size);
    }
    return out;
  }
  std::vector<Event> events;
};

struct Vt {
  Vt(int cols, int rows, Config config = {}) : term(std::move(config), cols, rows, &listener) {}
  Vt& feed(std::string_view s) {
    proc.feed(term, s);
    return *this;
  }
  // The text of one row, spacers skipped, trailing spaces removed, tabs as spaces.
  std::string row(int line) const {
    std::string s;
    for (int col = 0; col < term.columns(); ++col) {
      const Cell& c = term.cell({line, col});
      if (c.flags & flags::kSpacers) continue;
      append_utf8(s, c.ch == U'\t' ? U' ' : c.ch);
      for (char32_t z : term.zero_width({line, col})) append_utf8(s, z);
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // The screen rows joined by '|'.
  std::string screen() const {
    std::string s;
    for (int l = 0; l < term.screen_lines(); ++l) {
      if (l) s += '|';
      s += row(l);
    }
    return s;
  }
  RecordingListener listener;
  Terminal term;
  Processor proc;
};

inline void set_scrollback(Vt& vt, size_t lines) {
  Config config;
  config.scrollback_lines = lines;
  vt.term.set_config(config);
}

}  // namespace korvane::vt::testing

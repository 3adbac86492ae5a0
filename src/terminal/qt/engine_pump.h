#pragma once

// Drives a TerminalEngine from the UI's event loop: a pump round every 16 ms, OSC 52
// clipboard writes into the system clipboard, and the app-wide values the engine follows
// (highlight rules, terminal theme, cursor style).

// Before Qt: Qt's "emit" keyword would otherwise reach the engine's headers.
#include "terminal/engine.h"

#include <QObject>
#include <QTimer>
#include <cstdint>

#include "settings/app_values.h"

namespace korvane::terminal {

Palette palette_of(const settings::TerminalTheme& theme);
vt::CursorStyle cursor_of(const settings::TerminalInteraction& interaction);
// What a new engine starts with: the values the application publishes now.
EngineOptions engine_options(const settings::AppContext& context);

class EnginePump : public QObject {
 public:
  // `context` may be null (no app-wide values to follow); it must outlive the pump.
  EnginePump(TerminalEngine& engine, settings::AppContext* context, QObject* parent = nullptr);
  ~EnginePump() override;

  // Typed input is about to be echoed: the pump looks every millisecond for a short while,
  // so that the echo shows without waiting for the next regular round.
  void hurry();

 private:
  TerminalEngine& engine_;
  settings::AppContext* context_;
  QTimer timer_;
  QTimer hurry_;
  int hurry_rounds_ = 0;
  std::uint64_t rules_subscription_ = 0;
  std::uint64_t theme_subscription_ = 0;
  std::uint64_t interaction_subscription_ = 0;
};

}  // namespace korvane::terminal

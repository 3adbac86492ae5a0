#pragma once

// Drives a TerminalEngine from the UI's event loop: a pump round when the engine's wake-up
// arrives, OSC 52 clipboard writes into the system clipboard, and the app-wide values the
// engine follows (highlight rules, terminal theme, cursor style).
//
// Pacing: one wake-up is posted to the loop at a time. One that comes less than a frame
// (TerminalEngine::kFramePeriod) after the last round waits for the frame, with whatever
// comes meanwhile; those in the 100 ms after typed input are applied at once, and the pump
// also looks every millisecond then. An idle terminal posts nothing and no timer runs.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <optional>

#include "settings/app_values.h"
#include "terminal/engine.h"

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

  // Typed input is about to be echoed: wake-ups of the next 100 ms are applied at once, even
  // within a frame of the last round.
  void hurry();
  // Within the time after typed input that hurry() gave.
  bool hurried() const { return TerminalEngine::Clock::now() < hurried_until_; }

 private:
  void woken();
  void pump();

  TerminalEngine& engine_;
  settings::AppContext* context_;
  QTimer frame_;  // single shot: a frame or a held-back redraw is due
  std::optional<TerminalEngine::Clock::time_point> last_round_;
  TerminalEngine::Clock::time_point hurried_until_{};
  std::uint64_t rules_subscription_ = 0;
  std::uint64_t theme_subscription_ = 0;
  std::uint64_t interaction_subscription_ = 0;
};

}  // namespace korvane::terminal

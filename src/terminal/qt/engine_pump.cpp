#include "terminal/qt/engine_pump.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>

#include "shared/rendering.h"

namespace korvane::terminal {
namespace {

vt::Rgb rgb(std::uint32_t v) {
  return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

}  // namespace

Palette palette_of(const settings::TerminalTheme& theme) {
  Palette p;
  for (std::size_t i = 0; i < 16; ++i) p.ansi[i] = rgb(theme.ansi[i]);
  p.foreground = rgb(theme.foreground);
  p.background = rgb(theme.background);
  p.cursor = rgb(theme.cursor);
  return p;
}

vt::CursorStyle cursor_of(const settings::TerminalInteraction& interaction) {
  vt::CursorStyle style;
  switch (interaction.cursor_style) {
    case settings::CursorStyle::Block: style.shape = vt::CursorShape::Block; break;
    case settings::CursorStyle::Underline: style.shape = vt::CursorShape::Underline; break;
    case settings::CursorStyle::Beam: style.shape = vt::CursorShape::Beam; break;
  }
  style.blinking = interaction.cursor_blinking;
  return style;
}

EngineOptions engine_options(const settings::AppContext& context) {
  EngineOptions options;
  if (const auto& rules = context.compiled_highlight_rules.get()) options.highlights = *rules;
  options.palette = palette_of(settings::terminal_theme_in_force(context));
  options.cursor = cursor_of(context.terminal_interaction.get().value_or(settings::TerminalInteraction{}));
  options.software_renderer = shared::software_rendering();
  return options;
}

EnginePump::EnginePump(TerminalEngine& engine, settings::AppContext* context, QObject* parent)
    : QObject(parent), engine_(engine), context_(context) {
  engine_.on_clipboard_store = [](const std::string& text) {
    if (auto* clipboard = QGuiApplication::clipboard())
      clipboard->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
  };
  if (context_) {
    rules_subscription_ = context_->compiled_highlight_rules.observe(
        [this](const std::shared_ptr<const settings::CompiledHighlightRules>& rules) {
          engine_.set_highlight_rules(rules);
        });
    theme_subscription_ = context_->active_terminal_theme.observe([this](const settings::TerminalTheme* const&) {
      engine_.set_palette(palette_of(settings::terminal_theme_in_force(*context_)));
    });
    interaction_subscription_ = context_->terminal_interaction.observe(
        [this](const settings::TerminalInteraction& interaction) { engine_.set_cursor_style(cursor_of(interaction)); });
  }
  frame_.setSingleShot(true);
  frame_.setTimerType(Qt::PreciseTimer);
  connect(&frame_, &QTimer::timeout, this, [this] { pump(); });
  // Called on a session thread; the queued call is dropped with the pump, and the hook is
  // cleared before the pump goes.
  engine_.set_wake_hook([this] {
    QMetaObject::invokeMethod(
        this, [this] { woken(); }, Qt::QueuedConnection);
  });
  // Take up what was posted before the hook was set.
  QMetaObject::invokeMethod(
      this, [this] { pump(); }, Qt::QueuedConnection);
}

void EnginePump::woken() {
  if (frame_.isActive()) return;  // the frame takes this wake-up with it
  const auto now = TerminalEngine::Clock::now();
  if (now < hurried_until_ || !last_round_ || now - *last_round_ >= TerminalEngine::kFramePeriod) return pump();
  frame_.start(
      int(std::chrono::ceil<std::chrono::milliseconds>(*last_round_ + TerminalEngine::kFramePeriod - now).count()));
}

void EnginePump::pump() {
  frame_.stop();
  last_round_ = TerminalEngine::Clock::now();
  engine_.pump(*last_round_);
  if (auto due = engine_.redraw_due()) {
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - TerminalEngine::Clock::now());
    frame_.start(int(std::max<std::int64_t>(wait.count(), 0)));
  }
}

void EnginePump::hurry() {
  // Long enough for a remote echo over a slow link; the input itself may wake the pump first.
  // The echo then comes by the engine's wake-up alone, drawn at once rather than at the
  // next frame; no timer looks for it.
  hurried_until_ = TerminalEngine::Clock::now() + std::chrono::milliseconds(100);
}

EnginePump::~EnginePump() {
  engine_.set_wake_hook(nullptr);
  engine_.on_clipboard_store = nullptr;
  if (context_) {
    context_->compiled_highlight_rules.unobserve(rules_subscription_);
    context_->active_terminal_theme.unobserve(theme_subscription_);
    context_->terminal_interaction.unobserve(interaction_subscription_);
  }
}

}  // namespace korvane::terminal

/*
 * Turns keys and terminal errors into sentences in the current language, and pairs them with
 * English where a failure needs both. The other functions go through run_text, which reads the
 * locale at each call; run_failure relies on that to get two languages out of one closure.
 */
#include "assistant/runs/run_texts.h"

#include <variant>

namespace korvane::assistant {

namespace re = terminal::run_error;

std::string run_text(std::string_view key, const i18n::Args& args) {
  const auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  // A key without a text is shown as the key itself, so the message is never silently lost.
  const std::string_view text = hit ? hit->text : key;
  return args.empty() ? std::string(text) : i18n::fill_placeholders(text, args);
}

// The closure is called twice before this returns, so it may capture locals by reference but must
// not consume them.
outcome::Failed run_failure(const std::function<std::string()>& describe) {
  std::string shown = describe();
  std::string english;
  {
    // The override lasts only for this block; the shown text has to be made outside it.
    i18n::ThreadLocaleOverride in_english(i18n::Locale::En);
    english = describe();
  }
  // With the UI in English both texts match, and the second is left out.
  if (english == shown) return outcome::Failed{std::move(english), std::nullopt};
  return outcome::Failed{std::move(english), std::move(shown)};
}

outcome::Failed run_failure(std::string_view key, const i18n::Args& args) {
  return run_failure([&] { return run_text(key, args); });
}

namespace {

std::string blocked_text(terminal::RunBlock block) {
  switch (block) {
    case terminal::RunBlock::FullScreen: return run_text("assistant.run.full_screen");
    case terminal::RunBlock::AnotherRun: return run_text("assistant.run.another_run");
    case terminal::RunBlock::Transfer: return run_text("assistant.run.transfer");
    // Both phases: the probe unanswered, and a typed line that never began.
    case terminal::RunBlock::NoAnswer:
    case terminal::RunBlock::NotStarted: return run_text("assistant.run.no_answer");
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new one isn't handled.
  return run_text("assistant.run.no_answer");
}

}  // namespace

std::string command_run_error_text(const terminal::RunError& error) {
  if (std::holds_alternative<re::NotConnected>(error)) return run_text("assistant.run.not_connected");
  if (const auto* shell = std::get_if<re::UnsupportedShell>(&error)) {
    if (shell->shell.empty()) return run_text("assistant.run.unknown_shell");
    return run_text("assistant.run.unsupported_shell", {{"shell", shell->shell}});
  }
  if (const auto* too_long = std::get_if<re::TooLong>(&error)) {
    const std::string limit = std::to_string(too_long->limit);
    return run_text("assistant.run.too_long", {{"limit", limit}});
  }
  if (const auto* blocked = std::get_if<re::Blocked>(&error)) return blocked_text(blocked->block);
  // Whatever no branch above matched ends here, so a new kind of error would read as a
  // disconnection until it gets its own branch.
  return run_text("assistant.run.disconnected");
}

}  // namespace korvane::assistant

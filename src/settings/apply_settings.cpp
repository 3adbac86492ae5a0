/*
 * Pushes one settings snapshot into the context and out through the hooks. Values go through
 * publish, whose result tells whether the window needs a refresh. The tray and transfer limit
 * hooks run on each call, while the locale, the compiled rules and the key bindings are touched
 * only when they differ from what the context holds. The language step must come before the tray
 * step, which reads the current locale.
 */
#include "settings/apply_settings.h"

#include <algorithm>

#include "i18n/i18n.h"
#include "settings/app_theme.h"
#include "settings/store.h"

namespace korvane::settings {
namespace {

ActiveTerminalBackground background_in_force(const AppSettings& s, bool dark) {
  const auto& side = dark ? s.terminal_background.dark : s.terminal_background.light;
  // A disabled side gives the same empty value as one without an image, so editing its path or
  // opacity publishes nothing new.
  if (!side.image || !side.enabled) return {};
  return {side.image, std::clamp(side.opacity, 0.0f, 1.0f)};
}

}  // namespace

void apply_app_theme(const AppSettings& s, AppContext& context, const ApplyHooks& hooks) {
  auto refresh = [&] {
    if (hooks.refresh_window) hooks.refresh_window();
  };
  bool system_dark = hooks.system_dark ? hooks.system_dark() : false;
  bool dark = apply_appearance(s, system_dark, context, refresh);

  if (context.active_terminal_background.publish(background_in_force(s, dark))) refresh();

  auto locale = hooks.system_locale ? hooks.system_locale() : system_ui_locale();
  std::string code(resolve_ui_language(s.language, locale ? std::optional<std::string_view>(*locale) : std::nullopt));
  const auto& language = context.active_language.get();
  if (!language || *language != code) {
    // The locale changes before the value is published, so observers already translate into the
    // new language.
    i18n::set_locale(code);
    context.active_language.publish(code);
    refresh();
  }

  if (hooks.update_tray) hooks.update_tray(s.window.close_to_tray, i18n::current_locale());

  std::optional<std::string> family = s.terminal_font.family;
  // Without the hook no family counts as installed, and the family is dropped.
  if (family && !(hooks.is_installed_font && hooks.is_installed_font(*family))) family.reset();
  if (context.active_terminal_font.publish({family, s.terminal_font.size, s.terminal_font.line_height})) {
    refresh();
  }

  context.terminal_interaction.publish(s.terminal_interaction);

  const auto& compiled = context.compiled_highlight_rules.get();
  // Compared up front because publish could reject equal rules only after they had been compiled.
  if (!compiled || !highlight_rules_unchanged(**compiled, s.terminal_highlight.enabled, s.terminal_highlight.rules)) {
    context.compiled_highlight_rules.publish(
        compile_highlight_rules(s.terminal_highlight.enabled, s.terminal_highlight.rules));
  }

  if (!context.installed_shortcuts || *context.installed_shortcuts != s.shortcuts) {
    if (hooks.install_key_bindings) hooks.install_key_bindings(s.shortcuts);
    context.installed_shortcuts = s.shortcuts;
  }

  if (context.file_size_format.publish(s.file_size_format)) refresh();
  if (context.file_icon_style.publish(s.file_icon_style)) refresh();
  if (context.sftp_pane_layout.publish(s.sftp_pane_layout)) refresh();

  if (hooks.set_parallel_transfer_limit) {
    // A stored 0 becomes 1 and 25 becomes 10.
    auto limit = std::clamp<std::uint64_t>(s.transfers.parallel, 1, 10);
    hooks.set_parallel_transfer_limit(static_cast<unsigned>(limit));
  }
  context.show_hidden_files.publish(s.show_hidden);
  context.external_editor.publish(s.external_editor);
  context.host_details.publish(s.host_details);
}

}  // namespace korvane::settings

/*
 * Decides which usage messages leave the workspace and gathers the properties sent with them.
 * Installing stores the sender together with the current highlight and command-line switches;
 * later settings changes are compared with these and update them. Events pass through a check of
 * the user's switch before they are posted, while a change of that switch is posted directly.
 * Until a sender is installed, nothing is sent.
 */
#include "workspace/services/usage_events.h"

#include <string>

#include "settings/terminal_themes.h"

namespace korvane::workspace {
namespace {

using analytics::UsageCounter;

// A custom theme is never reported by name.
std::string built_in_theme(std::string_view id, bool dark) {
  const auto* theme = settings::find_terminal_theme(id);
  // The theme must also suit the slot: a light built-in theme chosen for the dark slot is reported
  // as "korvane-dark", just like an unknown id.
  if (theme && theme->dark == dark) return std::string(theme->id);
  return dark ? "korvane-dark" : "korvane-light";
}

}  // namespace

void UsageEvents::install(analytics::AnalyticsHandle handle, const settings::AppSettings& now) {
  handle_ = std::move(handle);
  // Without these first values, a switch that is already on would be counted as newly turned on at
  // the first settings change.
  highlight_ = now.terminal_highlight.enabled;
  external_cli_ = now.external_cli.enabled;
}

void UsageEvents::post(analytics::AnalyticsMessage message) {
  // Checks for the sender but not for the user's switch, because the message that turns statistics
  // off is posted when `enabled` is already false.
  if (handle_) handle_->sender.send(std::move(message));
}

void UsageEvents::started(const analytics::UsageProperties& props) {
  if (sending()) post(analytics::Started{props});
}

void UsageEvents::active(const analytics::UsageProperties& props) {
  if (sending()) post(analytics::Active{props});
}

void UsageEvents::feature(UsageCounter counter) {
  if (sending()) post(analytics::Count{counter});
}

bool UsageEvents::feature(std::string_view name) {
  const auto counter = analytics::find_usage_counter(name);
  if (!counter) return false;
  feature(*counter);
  // True means that the name is known, not that something was sent: with statistics off the count
  // is still dropped.
  return true;
}

void UsageEvents::settings_changed(const settings::AppSettings& now, bool window_active,
                                   const std::function<analytics::UsageProperties()>& props) {
  if (!handle_) return;
  // Read before the switch is updated below, as the last step needs the old value to recognise a
  // change from off to on.
  const bool was_on = handle_->enabled;
  if (now.analytics.enabled != handle_->enabled) {
    handle_->enabled = now.analytics.enabled;
    post(analytics::SetEnabled{handle_->enabled});
  }
  // A switch made while statistics are off is not counted later either.
  if (now.terminal_highlight.enabled != highlight_) {
    // Stored whether or not the count goes out. `enabled` is already up to date here, so a change
    // that turns on both statistics and highlighting counts the highlighting.
    highlight_ = now.terminal_highlight.enabled;
    feature(highlight_ ? UsageCounter::HighlightOn : UsageCounter::HighlightOff);
  }
  if (now.external_cli.enabled != external_cli_) {
    external_cli_ = now.external_cli.enabled;
    feature(external_cli_ ? UsageCounter::ExternalCliOn : UsageCounter::ExternalCliOff);
  }
  // Statistics turned on in an active window report the activity now, since an activation while
  // they were off was dropped.
  if (!was_on && handle_->enabled && window_active && props) post(analytics::Active{props()});
}

analytics::UsageProperties collect_usage_properties(const settings::AppSettings& s, const hosts::HostData& hosts,
                                                    std::string_view install) {
  analytics::UsageProperties p;
  p.appearance = std::string(settings::appearance_name(s.appearance));
  p.language = std::string(settings::ui_language_name(s.language));
  p.light_theme = built_in_theme(s.terminal_theme.light, false);
  p.dark_theme = built_in_theme(s.terminal_theme.dark, true);
  p.update_channel = s.update.channel == settings::UpdateChannel::Beta ? "beta" : "stable";
  p.file_icons = s.file_icon_style == settings::FileIconStyle::Monochrome ? "monochrome" : "color";
  p.install = std::string(install);
  p.hosts = hosts.hosts.size();
  p.credentials = hosts.credentials.size();
  p.forwards = hosts.forwards.size();
  p.snippets = hosts.snippets.size();
  p.ui_follows_theme = s.terminal_theme.app_follows;
  p.highlight = s.terminal_highlight.enabled;
  p.external_cli = s.external_cli.enabled;
  p.auto_update = s.update.automatic;
  p.custom_shortcuts = !s.shortcuts.empty();
  return p;
}

}  // namespace korvane::workspace

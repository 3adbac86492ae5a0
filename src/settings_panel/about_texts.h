#pragma once

// The About page's texts that depend on the machine and the build.

#include <QString>
#include <string_view>

#include "settings/settings.h"

namespace korvane::settings_panel {

// "Linux · x64", "Linux · ARM64 · portable", with " · software rendering" when it draws so.
// `architecture` is Qt's name of the processor ("x86_64", "arm64").
QString about_platform_text(std::string_view architecture, bool portable, bool software_rendering);
// "%{build} (%{platform})" of the running build on this machine.
QString about_build_line();
// "Stable" in the current language; "Beta" in every language.
QString update_channel_label(settings::UpdateChannel channel);

// The address "open-website" opens, and the host name it is labelled with.
inline constexpr std::string_view kWebsite = "https://korvane.app/";
inline constexpr std::string_view kWebsiteHost = "korvane.app";

}  // namespace korvane::settings_panel

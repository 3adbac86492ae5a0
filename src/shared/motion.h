#pragma once

namespace korvane::shared {

// GNOME's "enable-animations" turned off; motion stays on where the setting is unknown.
bool desktop_reduces_motion();

}  // namespace korvane::shared

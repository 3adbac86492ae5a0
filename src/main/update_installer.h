#pragma once

namespace korvane::app_main {

// Starts the installer that the updater staged during the run, if any. Until the
// updater exists nothing is ever staged, so this does nothing.
void start_update_installer();

}  // namespace korvane::app_main

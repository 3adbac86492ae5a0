#include <QApplication>
#include <chrono>
#include <cstdio>
#include <optional>

#include "base/executor.h"
#include "base/free_memory.h"
#include "app/startup/data_dir.h"
#include "app/startup/launch_options.h"
#include "app/startup/launch_passwords.h"
#include "cli/hand_over.h"
#include "hosts/data/startup.h"
#include "main/app_events.h"
#include "main/display_check.h"
#include "main/finish_launching.h"
#include "main/launch_args.h"
#include "main/update_installer.h"
#include "terminal/session_threads.h"
#include "workspace/lock/app_lock.h"
#include "workspace/services/keychain_entries.h"
#include "workspace/shell/main_window.h"
#include "app/assets/asset_source.h"

int main(int argc, char** argv) {
  using namespace korvane;
  base::keep_large_blocks_apart();
  // Stops the shared workers below, in order, before what their jobs use goes.
  base::ProcessExecutors executors;
  std::optional<startup::OpenLink> launch;
  {
    const startup::WipedArgs args = app_main::collect_launch_args(argc, argv);
    // Blank the passwords before Qt copies argv; the blanks also stand in /proc for the rest
    // of the program's life.
    startup::blank_launch_passwords(argc, argv);
    launch = startup::parse_launch_args(args.list);
  }

  // A running instance for the same data folder takes the request; this process ends.
  const cli::InstanceClaim claim = cli::claim_instance(startup::resolve_data_dir(), launch);
  if (claim == cli::InstanceClaim::HandedOver) {
    startup::wipe_url(launch);
    return 0;
  }

  if (auto no_display = app_main::missing_display_message()) {
    std::fprintf(stderr, "%s\n", no_display->c_str());
    return 1;
  }
  // The saved hosts load, and the app lock's record is read from the keychain, while the
  // toolkit, the settings and the window are set up; only the holder of the data folder's
  // lock may open its database.
  if (claim == cli::InstanceClaim::Ours) hosts::preload_host_data(startup::resolve_data_dir());
  workspace::read_app_lock_record_early();
  workspace::warm_up_system_keychain();

  app_main::MainWindowSlot main_window;
  {
    QApplication app(argc, argv);
    korvane::app::assets::install_assets();
    app_main::AppEvents events;
    app.installEventFilter(&events);
    app_main::connect_session_bus_early();
    app_main::list_fonts_early();
    // Before the run loop starts, while the session bus is reached; the window opens from
    // the loop.
    app_main::on_finish_launching(std::move(launch), main_window);
    startup::wipe_url(launch);  // what a short text left behind in the moved-from object
    app.exec();
    app_main::save_window_place_on_quit(main_window);
    main_window.reset();
    // Closed sessions end on their own threads; none may still run while the program exits.
    terminal::wait_for_session_threads(std::chrono::seconds(3));
    // Background jobs may use the toolkit (the font list is measured there), so they are
    // ended before the application goes: a keychain read still waiting on a prompt first,
    // then the rest within 3 s. A job stuck past that (a file call on a dead mount) is left
    // running rather than holding the quit for ever.
    workspace::end_system_keychain_calls();
    (void)base::Executor::shared().wait_idle(std::chrono::seconds(3));
    executors.shutdown();
  }
  app_main::start_update_installer();
  return 0;
}

/*
 * Lists the factories of the window's services with the stage each belongs to, and adds the action
 * and quit handlers; nothing is created here.
 */
#include "workspace/assembly/program_wiring.h"

#include "workspace/bindings/assistant_binding.h"
#include "workspace/bindings/sync_binding.h"
#include "workspace/bindings/updater_binding.h"
#include "workspace/bindings/usage_binding.h"
#include "workspace/cli/cli_server_binding.h"
#include "workspace/handlers/action_routes.h"
#include "workspace/handlers/confirmations.h"

namespace korvane::workspace {

WindowWiring program_wiring() {
  WindowWiring wiring;
  // A factory may return null, as make_assistant_binding does without a data folder, so an entry
  // here does not guarantee that the service exists.
  wiring.services = {
      {ServiceStage::BeforeChrome, make_assistant_binding},
      {ServiceStage::WithWindow, make_updater_binding},
      {ServiceStage::WithWindow, make_sync_binding},
      {ServiceStage::StartUpJoined, make_cli_server_binding},
      // After the updater was configured: the usage properties name the install kind.
      {ServiceStage::StartUpJoined, make_usage_binding},
  };
  wiring.install_actions = install_workspace_actions;
  wiring.confirm_quit = confirm_quit;
  return wiring;
}

}  // namespace korvane::workspace

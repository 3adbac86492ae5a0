#include "workspace/shell/window_services.h"

#include <algorithm>

#include "workspace/cli/cli_server_binding.h"
#include "workspace/bindings/assistant_binding.h"
#include "workspace/bindings/sync_binding.h"
#include "workspace/bindings/updater_binding.h"
#include "workspace/bindings/usage_binding.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {

const std::vector<WindowServiceEntry>& window_service_table() {
  static const std::vector<WindowServiceEntry> table{
      {ServiceStage::BeforeChrome, make_assistant_binding},
      {ServiceStage::WithWindow, make_updater_binding},
      {ServiceStage::WithWindow, make_sync_binding},
      {ServiceStage::StartUpJoined, make_cli_server_binding},
      // After the updater was configured: the usage properties name the install kind.
      {ServiceStage::StartUpJoined, make_usage_binding},
  };
  return table;
}

void Workspace::make_services(ServiceStage stage, const StartUpParts& start_up) {
  for (const auto& row : window_service_table()) {
    if (row.stage != stage) continue;
    // The one it replaces goes first, so that the two never observe the same things.
    std::erase_if(services_, [&](const MadeService& made) { return made.row == &row; });
    if (auto made = row.make(*this, start_up)) services_.push_back({&row, std::move(made)});
  }
}

void Workspace::tell_keychain_settled() {
  for (const auto& made : services_) made.service->keychain_settled();
}

void Workspace::end_start_up() {
  for (const auto& made : services_) made.service->start_up_ended();
}

}  // namespace korvane::workspace

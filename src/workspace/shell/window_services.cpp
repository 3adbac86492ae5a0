#include "workspace/shell/window_services.h"

#include <algorithm>
#include <utility>

#include "workspace/shell/workspace.h"

namespace korvane::workspace {

void Workspace::make_services(ServiceStage stage, const StartUpParts& start_up) {
  for (const auto& row : parts_.wiring.services) {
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

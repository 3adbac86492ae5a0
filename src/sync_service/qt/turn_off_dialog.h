#pragma once

// "Turn off sync?": turns sync off on this computer, and with the box ticked deletes this
// computer's file in the sync folder as well.

#include "sync_service/qt/sync_dialog.h"

namespace korvane::shared {
class Checkbox;
}

namespace korvane::sync_service {

class TurnOffDialog final : public SyncDialog {
 public:
  TurnOffDialog(std::shared_ptr<SyncService> service, QWidget* parent);

 private:
  void commit() override;
  void working_changed() override;

  shared::Checkbox* delete_file_;
};

TurnOffDialog* open_turn_off_dialog(std::shared_ptr<SyncService> service, QWidget* window);

}  // namespace korvane::sync_service

#include "main/update_installer.h"

#include "update/staged_installer.h"

namespace korvane::app_main {

void start_update_installer() {
  update::start_update_installer();
}

}  // namespace korvane::app_main

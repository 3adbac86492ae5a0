/*
 * Runs one file operation on the shared executor, then returns to the UI thread to relist the pane
 * and hand over the result.
 */
#include "explorer/qt/pane_operations.h"

#include <QPointer>

#include "base/executor.h"
#include "explorer/qt/file_pane.h"
#include "sftp/local_operations.h"
#include "ui/dispatcher.h"

namespace korvane::explorer::qt {

void run_local_pane_operation(FilePane& pane, std::shared_ptr<const sftp::LocalFileSystem> files,
                              ssh::sftp::FileOperation operation, OperationDone done) {
  QPointer<FilePane> self(&pane);
  base::Executor::shared().post([self, files, operation = std::move(operation), done = std::move(done)]() mutable {
    auto error = sftp::run_local_operation(*files, operation);
    // The pane may be gone by now, so its guarded pointer is dereferenced only here; `done` is
    // called either way, after the reload was requested.
    ui::post_to_ui([self, files, error = std::move(error), done = std::move(done)]() mutable {
      if (FilePane* const shown = self.data(); shown && !shown->path().empty())
        shown->spawn_listing_load(shown->path(), NavigationKind::Reload, files);
      if (done) done(std::move(error));
    });
  });
}

}  // namespace korvane::explorer::qt

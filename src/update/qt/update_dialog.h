#pragma once

// The update dialog: the running and the offered version, the download's progress, why an
// update failed or cannot be installed from here, what a restart closes, and one action
// button (download, retry, the download page, or the restart) beside the changelog. Its
// buttons only dispatch their actions through the window it was opened in; it redraws on
// every change of the updater and stays open until the user closes it.

#include <QPointer>
#include <functional>
#include <memory>

#include "app/actions/action.h"
#include "shared/dialog.h"
#include "update/restart_note.h"
#include "update/update_status.h"

class QLabel;

namespace korvane::shared {
class Button;
class ProgressBar;
}  // namespace korvane::shared

namespace korvane::update {

class UpdateDialog : public shared::Dialog {
 public:
  // `status` is the updater's (update_status_of); `restart_counts` is asked at every redraw.
  UpdateDialog(std::shared_ptr<UpdateStatusSource> status, std::function<RestartCounts()> restart_counts,
               QWidget* parent);
  ~UpdateDialog() override;

  void render();
  // The keys go to the action button, else to the changelog's.
  void focus_action();

 private:
  shared::Button* footer_button(std::string_view id, std::string_view label_key, app::ActionId action);

  std::shared_ptr<UpdateStatusSource> status_;
  std::function<RestartCounts()> restart_counts_;
  QPointer<QWidget> opener_;
  std::uint64_t watch_ = 0;
  bool waiting_for_action_ = false;
  QLabel* ready_;
  QLabel* versions_;
  QWidget* progress_;
  QLabel* progress_text_;
  shared::ProgressBar* bar_;
  QLabel* problem_;
  QLabel* restart_note_;
  shared::Button* download_;
  shared::Button* download_page_;
  shared::Button* restart_;
};

// A new dialog each call, only while a version is offered (else none); it deletes itself
// when closed.
UpdateDialog* open_update_dialog(std::shared_ptr<UpdateStatusSource> status,
                                 std::function<RestartCounts()> restart_counts, QWidget* parent);

}  // namespace korvane::update

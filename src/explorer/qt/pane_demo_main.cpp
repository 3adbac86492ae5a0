// Two file panes side by side over this computer's folders, for looking at the pane and
// driving it by keyboard. The right pane is a remote pane whose folders come from the
// same local file system. `--dark` for the dark theme, `--lang ja` for another language,
// and a folder to start in.
#include <QApplication>
#include <QHBoxLayout>
#include <QTimer>

#include "app/actions/action_binding.h"
#include "app/shortcuts/default_key_bindings.h"
#include "explorer/qt/file_pane.h"
#include "explorer/qt/pane_commands.h"
#include "i18n/i18n.h"
#include "shared/item_views.h"
#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "ui/keymap/action_dispatch.h"
#include "ui/keymap/key_dispatcher.h"
#include "app/assets/asset_source.h"

namespace korvane::explorer::qt {
namespace {

using app::PaneSide;

// A small stand-alone explorer around two panes. Actions dispatched from the panes reach the
// handlers set on this widget, which run the command on the pane of its side. Navigation comes
// back through navigate(), which lists the folder and gives the result to the pane.
class DemoExplorer : public QWidget {
 public:
  explicit DemoExplorer(const std::string& start) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    local_ = new FilePane(PaneSide::Local, 1, start, this);
    remote_ = new FilePane(PaneSide::Remote, 1, "", this);
    row->addWidget(local_, 1);
    row->addWidget(remote_, 1);
    for (FilePane* p : {local_, remote_}) p->set_actions_enabled(true);
    // The right pane is told it is connected and where its home is before its first folder is
    // loaded below.
    remote_->set_connection(ConnectionState::Connected);
    remote_->set_home(start);
    remote_->set_sync_toggle(false);
    // Accepts a command either wrapped in a payload with a tab or on its own. The tab is not
    // checked, since there is just one explorer here.
    const auto take = [this](const ui::ActionValue& v) {
      const auto* action = app::as_action(v);
      if (!action) return;
      if (const auto* p = std::get_if<app::ExplorerActionPayload>(&action->payload)) run(p->command);
      if (const auto* c = std::get_if<app::ExplorerCommand>(&action->payload)) run(*c);
    };
    ui::on_action(this, app::full_name(app::ActionId::ExplorerAction), take);
    ui::on_action(this, app::full_name(app::ActionId::ExplorerShortcut), take);
    ui::on_action(this, app::full_name(app::ActionId::ToggleHiddenFiles), [this](const ui::ActionValue& v) {
      const auto* action = app::as_action(v);
      const auto* choice = action ? std::get_if<app::PaneSideChoice>(&action->payload) : nullptr;
      if (!choice) return;
      const bool remote = choice->side == PaneSide::Remote;
      // The bool is the index: 0 for the local pane, 1 for the remote one.
      hidden_[remote] = !hidden_[remote];
      (remote ? remote_ : local_)->set_show_hidden(hidden_[remote]);
    });
    navigate(*local_, start, NavigationKind::Reload);
    navigate(*remote_, start, NavigationKind::Reload);
  }

  FilePane* local() const { return local_; }

 private:
  void run(const app::ExplorerCommand& c) {
    FilePane& pane = c.side == PaneSide::Local ? *local_ : *remote_;
    // The command's side names the pane that receives the focus.
    if (c.kind == app::ExplorerCommandKind::OtherList) return pane.table()->setFocus();
    // The toggle only shows its state here: the demo has no second pane to follow.
    if (c.kind == app::ExplorerCommandKind::SetSyncBrowsing) return remote_->set_sync_toggle(c.on);
    // The result is dropped, so a command that is not carried out there, such as opening a file,
    // has no effect in the demo.
    run_pane_command(pane, c, [this](FilePane& p, std::string path, NavigationKind kind) { navigate(p, path, kind); });
  }

  void navigate(FilePane& pane, const std::string& path, NavigationKind kind) {
    // The local pane runs its own load and only needs the file system.
    if (!pane.remote()) {
      pane.spawn_listing_load(path, kind, files_);
      return;
    }
    // The remote pane is listed right here, and the call blocks until the folder is read. The
    // generation from begin_load goes back with the result, whether rows or an error message, so
    // the pane can tell which load it answers.
    const auto generation = pane.begin_load(kind);
    auto listed = files_->list_local_folder(path);
    if (!listed) return pane.apply_listing_result(generation, std::unexpected(listed.error().message));
    FolderListing f;
    f.path = listed->path;
    f.rows = listing_rows(listed->path, std::move(listed->entries));
    pane.apply_listing_result(generation, std::move(f));
  }

  // Initialized before the constructor's body runs, which matters because that body already
  // navigates both panes.
  std::shared_ptr<const sftp::LocalFileSystem> files_ = std::make_shared<sftp::LinuxFileSystem>();
  FilePane* local_;
  FilePane* remote_;
  bool hidden_[2] = {false, false};
};

}  // namespace
}  // namespace korvane::explorer::qt

int main(int argc, char** argv) {
  using namespace korvane;
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  const QStringList args = app.arguments();
  const qsizetype lang = args.indexOf(QStringLiteral("--lang"));
  // A `--lang` at the very end has no value after it and falls back to English.
  i18n::set_locale(lang >= 0 && lang + 1 < args.size() ? args[lang + 1].toStdString() : "en");
  // The theme is applied before the window is built, and the kit lives until main returns.
  shared::ThemeKit kit;
  kit.switch_mode(args.contains(QStringLiteral("--dark")));
  shared::apply_kit_to_qt(kit);
  ui::app_keymap().bind(app::shortcuts::default_key_bindings());
  ui::install_key_dispatcher();
  std::string start = "/";
  // Starts at 1 to pass over the program's name, and skips options and the value after `--lang`.
  // With `--lang ja /tmp` the start is "/tmp"; of several folders the last one counts.
  for (qsizetype i = 1; i < args.size(); ++i)
    if (!args[i].startsWith(QStringLiteral("--")) && (i == 0 || args[i - 1] != QStringLiteral("--lang")))
      start = args[i].toStdString();
  explorer::qt::DemoExplorer window(start);
  window.resize(1500, 860);
  window.show();
  // A zero timer fires once the event loop runs, so the table gets the focus after the window has
  // been shown.
  QTimer::singleShot(0, &window, [&window] { window.local()->table()->setFocus(); });
  return app.exec();
}

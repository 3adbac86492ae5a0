// The file previews and the find-files window over files of this computer, for looking
// at them and driving them by keyboard: a list of the files given, Enter previews the
// chosen one (a picture or Markdown); `--find FOLDER` opens the find window over that
// folder instead, its listings answered from this computer's file system.
// `--dark` for the dark theme, `--lang ja` for another language.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/shortcuts/default_key_bindings.h"
#include "explorer/qt/file_preview.h"
#include "explorer/qt/find_window.h"
#include "sftp/local_file_system.h"
#include "i18n/i18n.h"
#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "ui/keymap/key_dispatcher.h"
#include "ui/keymap/keymap.h"
#include "app/assets/asset_source.h"

// With `--find FOLDER` the first branch builds the find window, runs its own event loop and
// returns, so the list window below it is never built in that mode.
int main(int argc, char** argv) {
  using namespace korvane;
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  QStringList args = app.arguments();
  const qsizetype lang = args.indexOf(QStringLiteral("--lang"));
  // `--lang` as the last argument has no value to read and leaves "en".
  i18n::set_locale(lang >= 0 && lang + 1 < args.size() ? args[lang + 1].toStdString() : "en");
  shared::ThemeKit kit;
  kit.switch_mode(args.contains(QStringLiteral("--dark")));
  shared::apply_kit_to_qt(kit);
  ui::app_keymap().bind(app::shortcuts::default_key_bindings());
  ui::install_key_dispatcher();

  // A `--find` with nothing after it falls through to the file list.
  if (const qsizetype find = args.indexOf(QStringLiteral("--find")); find >= 0 && find + 1 < args.size()) {
    auto files = std::make_shared<sftp::LinuxFileSystem>();
    QPointer<explorer::qt::FindWindow> window;
    explorer::qt::FindWindowSetup setup;
    setup.host_name = "demo";
    setup.base_folder = setup.home_folder = args[find + 1].toStdString();
    // The answer waits for a zero timer, so it reaches the window from the event loop, after this
    // call has returned. `window` is captured by reference because it is assigned only once the
    // setup, which holds this lambda, is complete.
    setup.send = [files, &window](ssh::sftp::request::List r) {
      QTimer::singleShot(0, [files, &window, r] {
        auto listed = files->list_local_folder(r.path);
        // The window can be gone by the time the timer fires; the QPointer is then null.
        if (!window) return;
        window->handle_find_listing(
            r.id, listed ? explorer::FindReply(ssh::sftp::RemoteListing{listed->path, std::move(listed->entries)})
                         : explorer::FindReply(std::unexpected(listed.error().message)));
      });
      return true;
    };
    setup.reveal = [](const std::string&) {};
    setup.edit = [](const std::string&) {};
    setup.download = [](const std::vector<std::string>&) {};
    setup.remove = [](const std::vector<std::string>&, const std::vector<std::string>&) {};
    window = new explorer::qt::FindWindow(std::move(setup));
    window->show();
    return app.exec();
  }

  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* files = new QListWidget;
  // A word after `--lang` is its value, not a file: `--dark a.png --lang ja b.md` lists a.png and
  // b.md. Starting at 1 skips the program's name and keeps `i - 1` valid.
  for (qsizetype i = 1; i < args.size(); ++i)
    if (!args[i].startsWith(QStringLiteral("--")) && args[i - 1] != QStringLiteral("--lang")) files->addItem(args[i]);
  column->addWidget(files);
  const auto open = [&window](const QString& path) {
    QFile file(path);
    // A path that can't be opened is passed over without a message.
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    const QFileInfo info(path);
    const std::string name = info.fileName().toStdString();
    explorer::qt::PreviewActions actions{[] {}, [] {}};
    // The suffix alone decides, whatever its case: NOTES.MD opens as Markdown, and A.PNG goes to
    // the picture preview with the format "png".
    if (info.suffix().compare(QStringLiteral("md"), Qt::CaseInsensitive) == 0)
      explorer::qt::open_markdown_preview(name, bytes.size(), QString::fromUtf8(bytes), actions, &window);
    else
      explorer::qt::open_image_preview(name, bytes.size(), bytes, info.suffix().toLower().toUtf8(), {[] {}, {}},
                                       &window);
  };
  QObject::connect(files, &QListWidget::itemActivated, &window, [open](QListWidgetItem* item) { open(item->text()); });
  window.resize(1400, 900);
  window.show();
  files->setCurrentRow(0);
  // The list needs the focus for Enter to activate the chosen row.
  files->setFocus();
  return app.exec();
}

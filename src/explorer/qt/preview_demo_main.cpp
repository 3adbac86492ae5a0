// The file previews over files of this computer, for looking at them and driving them by
// keyboard: a list of the files given, Enter previews the chosen one (a picture or
// Markdown). `--dark` for the dark theme, `--lang ja` for another language.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/shortcuts/default_key_bindings.h"
#include "explorer/qt/file_preview.h"
#include "i18n/i18n.h"
#include "settings/qt/qt_theme.h"
#include "settings/theme_kit.h"
#include "ui/keymap/key_dispatcher.h"
#include "ui/keymap/keymap.h"

int main(int argc, char** argv) {
  using namespace korvane;
  QApplication app(argc, argv);
  QStringList args = app.arguments();
  const qsizetype lang = args.indexOf(QStringLiteral("--lang"));
  i18n::set_locale(lang >= 0 && lang + 1 < args.size() ? args[lang + 1].toStdString() : "en");
  settings::ThemeKit kit;
  kit.switch_mode(args.contains(QStringLiteral("--dark")));
  settings::apply_kit_to_qt(kit);
  ui::app_keymap().bind(app::shortcuts::default_key_bindings());
  ui::install_key_dispatcher();

  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* files = new QListWidget;
  for (qsizetype i = 1; i < args.size(); ++i)
    if (!args[i].startsWith(QStringLiteral("--")) && args[i - 1] != QStringLiteral("--lang")) files->addItem(args[i]);
  column->addWidget(files);
  const auto open = [&window](const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    const QFileInfo info(path);
    const std::string name = info.fileName().toStdString();
    explorer::qt::PreviewActions actions{[] {}, [] {}};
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
  files->setFocus();
  return app.exec();
}

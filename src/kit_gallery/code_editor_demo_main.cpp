// Not part of the program: one file in the kit's code editor, to look at and type into.
//   code_editor_demo FILE [--dark] [--read-only]
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "shared/code_editor.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/syntax/file_language.h"
#include "shared/syntax/parse_threads.h"
#include "app/assets/asset_source.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  const QStringList args = app.arguments();
  korvane::shared::ThemeKit kit;
  kit.switch_mode(args.contains(QStringLiteral("--dark")));
  korvane::shared::apply_kit_to_qt(kit);
  QString path;
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (!args[i].startsWith(QStringLiteral("--"))) path = args[i];
  }
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    qWarning("usage: code_editor_demo FILE [--dark] [--read-only]");
    return 2;
  }
  // Made before the window and gone after it: no parse runs on once the loop has ended.
  korvane::syntax::ParseThreads parse_threads;
  QWidget window;
  window.setWindowTitle(QFileInfo(path).fileName());
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  auto* editor = new korvane::shared::CodeEditor("code-editor-demo", parse_threads.workers());
  const std::string name = path.toStdString();
  const auto language = korvane::syntax::language_of_file_name(name);
  editor->set_language(language);
  editor->set_indentation(language == "yaml" || language == "json" ? 2 : 4, language == "make");
  editor->set_text(QString::fromUtf8(file.readAll()));
  editor->set_read_only(args.contains(QStringLiteral("--read-only")));
  auto* status = korvane::shared::plain_label(QString());
  korvane::shared::set_tone(status, "muted");
  auto update = [&] {
    status->setText(QStringLiteral("  %1 · Ln %2, Col %3%4")
                        .arg(QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size())))
                        .arg(editor->caret_line() + 1)
                        .arg(editor->caret_column() + 1)
                        .arg(editor->is_modified() ? QStringLiteral(" · Modified") : QString()));
  };
  QObject::connect(editor, &korvane::shared::CodeEditor::caret_moved, status, update);
  QObject::connect(editor, &korvane::shared::CodeEditor::modified_changed, status, update);
  update();
  column->addWidget(editor, 1);
  column->addWidget(status);
  window.resize(900, 640);
  window.show();
  editor->setFocus();
  return app.exec();
}

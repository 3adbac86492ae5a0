// ZMODEM transfers the running program starts: the files of an upload or the folder of a
// download, chosen in the view's file chooser or dropped on it.
#include "terminal/qt/terminal_view.h"

#include <QFileDialog>
#include <QPointer>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/startup/data_folder.h"
#include "i18n/i18n.h"
#include "shared/file_chooser.h"

namespace korvane::terminal {

std::expected<void, QString> TerminalView::start_zmodem_upload(std::vector<std::filesystem::path> files) {
  if (auto started = engine_->start_zmodem_upload(std::move(files)); !started)
    return std::unexpected(QString::fromStdString(started.error()));
  after_input();
  return {};
}

void TerminalView::forward_zmodem_answer(zmodem::control::Chosen chosen) {
  zmodem_upload_waits_ = false;
  // The question was answered another way (a drop), so the chooser closes without a second
  // answer.
  if (QWidget* chooser = zmodem_chooser_) {
    zmodem_chooser_.clear();
    chooser->disconnect(this);
    chooser->close();
  }
  engine_->answer_zmodem_choice(std::move(chosen));
  update();
}

std::expected<void, QString> TerminalView::upload_zmodem_files(std::vector<std::filesystem::path> files) {
  // The receiver stopped waiting (cancelled, or its session ended): an answer would go to a
  // transfer that is gone.
  if (zmodem_upload_waits_ && (engine_->lifecycle().state != LifecycleState::Running || !engine_->zmodem_busy()))
    zmodem_upload_waits_ = false;
  if (!zmodem_upload_waits_) return start_zmodem_upload(std::move(files));
  forward_zmodem_answer({zmodem::control::Upload{std::move(files)}});
  return {};
}

std::vector<std::filesystem::path> TerminalView::zmodem_files_of(const std::vector<std::string>& paths) {
  std::vector<std::filesystem::path> files;
  for (const auto& dropped : paths) {
    const std::filesystem::path path(dropped);
    std::error_code ec;
    if (std::filesystem::status(path, ec).type() != std::filesystem::file_type::regular) continue;
    // The transfer passes over links: a link goes as the file it names.
    if (!std::filesystem::is_symlink(path, ec)) {
      files.push_back(path);
    } else if (auto target = std::filesystem::canonical(path, ec); !ec) {
      files.push_back(std::move(target));
    }
  }
  return files;
}

void TerminalView::open_zmodem_chooser(bool download) {
  auto* chooser = shared::new_file_chooser(
      this, i18n::localize(download ? "workspace.zmodem.download_title" : "workspace.zmodem.upload_title"));
  chooser->setObjectName("terminal-zmodem-chooser");
  chooser->setAttribute(Qt::WA_DeleteOnClose);
  // From the home folder: the program's working folder is wherever it was started from.
  if (const auto home = startup::home_dir()) chooser->setDirectory(QString::fromStdString(home->string()));
  chooser->setFileMode(download ? QFileDialog::Directory : QFileDialog::ExistingFiles);
  if (download) chooser->setOption(QFileDialog::ShowDirsOnly);
  chooser->setLabelText(QFileDialog::Accept,
                        i18n::localize(download ? "workspace.zmodem.choose_folder" : "workspace.zmodem.choose_files"));
  QPointer<TerminalView> weak(this);
  auto answered = std::make_shared<bool>(false);
  connect(chooser, &QFileDialog::filesSelected, this, [weak, download, answered](const QStringList& picked) {
    TerminalView* const self = weak.data();
    if (!self || picked.isEmpty()) return;
    *answered = true;
    self->emit_event(view_event::ZmodemChosen{download});
    if (download) return self->forward_zmodem_answer({zmodem::control::Download{picked.front().toStdString()}});
    std::vector<std::filesystem::path> files;
    for (const QString& f : picked) files.emplace_back(f.toStdString());
    self->forward_zmodem_answer({zmodem::control::Upload{std::move(files)}});
  });
  connect(chooser, &QDialog::finished, this, [weak, answered](int) {
    if (TerminalView* const view = weak.data(); view && !*answered)
      view->forward_zmodem_answer({zmodem::control::Dismissed{}});
  });
  zmodem_chooser_ = chooser;
  chooser->open();
}

}  // namespace korvane::terminal

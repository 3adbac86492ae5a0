#include "shared/file_chooser.h"

#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QObject>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <algorithm>

namespace korvane::shared {
namespace {

// The file list's size and date columns, which the file model writes in the system's locale.
constexpr int kSizeColumn = 1, kDateColumn = 3;

// Writes the sizes and dates again in the locale of the interface language.
class LocalizedFiles : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files || role != Qt::DisplayRole || (index.column() != kSizeColumn && index.column() != kDateColumn))
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QLocale locale;
    if (index.column() == kSizeColumn)
      return files->isDir(source) ? QString() : locale.formattedDataSize(files->size(source));
    return locale.toString(files->lastModified(source), QLocale::ShortFormat);
  }
};

// Gives the side list of places the width of its longest name each time the chooser shows.
class PlacesWidth : public QObject {
 public:
  PlacesWidth(QListView* places, QObject* parent) : QObject(parent), places_(places) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::LanguageChange) fit();
    return QObject::eventFilter(watched, event);
  }

  void fit() const {
    places_->ensurePolished();
    const int text = places_->sizeHintForColumn(0);
    if (text <= 0) return;
    places_->setMinimumWidth(std::max(places_->minimumWidth(), text + 2 * places_->frameWidth()));
  }

 private:
  QListView* places_;
};

// Gives the detail list's size, type and date columns the width of their widest shown cell
// and heading, whenever the listing or the language changes: the chooser's own widths fit
// English samples and cut longer texts. The name column takes the rest.
class ColumnWidths : public QObject {
 public:
  ColumnWidths(QTreeView* list, QObject* parent) : QObject(parent), list_(list) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &ColumnWidths::fit);
    QHeaderView* header = list_->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Many changes come at once while a folder loads: one fit after them.
    QAbstractItemModel* model = list_->model();
    const auto later = [this] { timer_.start(); };
    connect(model, &QAbstractItemModel::dataChanged, this, later);
    connect(model, &QAbstractItemModel::rowsInserted, this, later);
    connect(model, &QAbstractItemModel::layoutChanged, this, later);
    connect(model, &QAbstractItemModel::modelReset, this, later);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::LanguageChange) timer_.start();
    return QObject::eventFilter(watched, event);
  }

  void fit() const {
    QHeaderView* header = list_->header();
    for (int column = 1; column < header->count(); ++column) {
      // The widest of its shown cells and its heading.
      if (!header->isSectionHidden(column)) list_->resizeColumnToContents(column);
    }
  }

 private:
  QTreeView* list_;
  QTimer timer_;
};

QString chosen(QFileDialog* chooser) {
  const bool accepted = chooser->exec() == QDialog::Accepted && !chooser->selectedFiles().isEmpty();
  const QString path = accepted ? chooser->selectedFiles().front() : QString();
  delete chooser;
  return path;
}

QFileDialog* chooser_at(QWidget* parent, const QString& title, const QString& start) {
  QFileDialog* chooser = new_file_chooser(parent, title);
  // A folder to start in, or a file to start at.
  if (QFileInfo(start).isDir())
    chooser->setDirectory(start);
  else if (!start.isEmpty())
    chooser->selectFile(start);
  return chooser;
}

}  // namespace

QFileDialog* new_file_chooser(QWidget* parent, const QString& title) {
  auto* chooser = new QFileDialog(parent, title);
  chooser->setOption(QFileDialog::DontUseNativeDialog);
  chooser->setProxyModel(new LocalizedFiles(chooser));
  if (auto* places = chooser->findChild<QListView*>(QStringLiteral("sidebar"))) {
    auto* width = new PlacesWidth(places, chooser);
    chooser->installEventFilter(width);
    width->fit();
  }
  if (auto* list = chooser->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    auto* widths = new ColumnWidths(list, chooser);
    chooser->installEventFilter(widths);
  }
  return chooser;
}

QString choose_existing_directory(QWidget* parent, const QString& title, const QString& start) {
  QFileDialog* chooser = new_file_chooser(parent, title);
  chooser->setFileMode(QFileDialog::Directory);
  chooser->setOption(QFileDialog::ShowDirsOnly);
  if (!start.isEmpty()) chooser->setDirectory(start);
  return chosen(chooser);
}

QString choose_open_file(QWidget* parent, const QString& title, const QString& start) {
  QFileDialog* chooser = chooser_at(parent, title, start);
  chooser->setFileMode(QFileDialog::ExistingFile);
  return chosen(chooser);
}

QString choose_save_file(QWidget* parent, const QString& title, const QString& start) {
  QFileDialog* chooser = chooser_at(parent, title, start);
  chooser->setAcceptMode(QFileDialog::AcceptSave);
  return chosen(chooser);
}

}  // namespace korvane::shared

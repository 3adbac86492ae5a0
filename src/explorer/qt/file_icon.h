#pragma once

// A file's picture as rows and previews draw it: a colour picture as it is, a plain symbol
// in the text colour; dimmed for a name that looks hidden.

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include "explorer/file_icons.h"

class QPainter;

namespace korvane::explorer::qt {

// The asset path of a key's icon in a style, for the theme in force.
QString file_icon_path(const FileIconKey& key, FileIconStyle style);
// Paints the icon of an asset path into `box`; plain symbols take `text`.
void paint_file_icon(QPainter& painter, const QRect& box, const QString& path, const QColor& text);

// The icon of one name and kind, one rem square; an empty name draws the plain folder or
// file. A hidden mark draws it at 60 %.
class FileIcon : public QWidget {
  Q_OBJECT

 public:
  FileIcon(FileIconKey key, bool hidden, FileIconStyle style, QWidget* parent = nullptr);
  void set_style(FileIconStyle style);
  FileIconStyle style() const { return style_; }
  QString path() const { return file_icon_path(key_, style_); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  FileIconKey key_;
  bool hidden_ = false;
  FileIconStyle style_;
};

}  // namespace korvane::explorer::qt

#pragma once

// Qt's own chooser of files, the one every window of the program opens: drawn in the
// program's theme (never the desktop's), its sizes and dates in the interface language
// rather than the system's, and its side list of places as wide as their names.

#include <QFileDialog>
#include <QString>

class QWidget;

namespace korvane::shared {

// Not yet shown; the caller sets the mode and opens it.
QFileDialog* new_file_chooser(QWidget* parent, const QString& title);

// Modal choices: the path chosen, or empty when the chooser was cancelled.
QString choose_existing_directory(QWidget* parent, const QString& title, const QString& start = {});
QString choose_open_file(QWidget* parent, const QString& title, const QString& start = {});
QString choose_save_file(QWidget* parent, const QString& title, const QString& start = {});

}  // namespace korvane::shared

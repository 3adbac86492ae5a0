#pragma once

// The Logs tab's line list: a model over the matching lines as shown, and the delegate
// that draws each in the monospace font with its stretches coloured by kind (levels in
// their tones, JSON keys, strings, numbers and keywords as the code editor colours them).
// The list is as wide as its widest line, so long lines scroll sideways.

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QTextCharFormat>
#include <vector>

#include "kubernetes/logs.h"

namespace korvane::kubernetes {

// How a stretch of `kind` is drawn, in the kit's current theme.
QTextCharFormat log_span_format(LogTokenKind kind);

class LogLinesModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  void set_lines(std::vector<LogLine> lines);
  const LogLine* line_at(int row) const;
  // The line with the most characters (the later of equals); null without lines.
  const LogLine* widest() const;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<LogLine> lines_;
  std::size_t widest_ = 0;
};

class LogLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace korvane::kubernetes

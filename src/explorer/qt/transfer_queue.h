#pragma once

// The lower section of an explorer: its transfer queue as a table (a model over the
// queue and a delegate that draws the direction and the progress, no widget per row)
// under a header with the title, the indicator and the five queue buttons. It keeps
// nothing of its own: the explorer hands it the queue after every change, and every
// button and click goes back as an explorer command.

#include <QAbstractTableModel>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/actions/payloads.h"
#include "explorer/formats.h"
#include "explorer/transfer_queue.h"
#include "explorer/transfer_texts.h"

class QLabel;

namespace korvane::shared {
class DataTable;
class IconButton;
}  // namespace korvane::shared

namespace korvane::explorer::qt {

class QueueRowsModel : public QAbstractTableModel {
 public:
  enum Column { Direction, Source, Target, Transferred, Time, Speed, Progress, Count };
  // The row's status and bar for the delegate.
  static constexpr int kBarRole = Qt::UserRole + 1;
  static constexpr int kIdRole = Qt::UserRole + 2;
  static constexpr int kFinishedRole = Qt::UserRole + 3;

  using QAbstractTableModel::QAbstractTableModel;
  // New rows reset the model; the same rows only repaint what changed.
  void set_queue(const TransferQueue& queue, FileSizeFormat format);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Row {
    std::uint64_t id = 0;
    bool download = false;
    bool finished = false;
    EntryCells cells;
  };
  std::vector<Row> rows_;
};

class TransferQueueView : public QWidget {
 public:
  TransferQueueView(std::uint64_t explorer_id, bool single_pane, QWidget* parent = nullptr);

  void show_queue(const TransferQueue& queue, const QueueButtons& buttons, std::optional<TransferIndicator> indicator,
                  FileSizeFormat format);
  // A sidebar's narrow explorer shows the queue only while it has entries.
  void set_hide_when_empty(bool hide) { hide_when_empty_ = hide; }
  // Brings the newest entry into view (a job was just queued).
  void scroll_to_end();

  shared::DataTable* table() const { return table_; }
  QueueRowsModel* model() const { return model_; }
  QString title_text() const;
  // What Tab goes round inside the queue: the rows, then the buttons that are enabled.
  std::vector<QWidget*> focus_chain() const;

  // The view's commands: SelectBatch from a click and the five buttons'.
  std::function<void(app::ExplorerCommand)> send;

 protected:
  bool focusNextPrevChild(bool next) override;

 private:
  void command(app::ExplorerCommandKind kind, std::uint64_t id = 0);

  QLabel* title_ = nullptr;
  QWidget* indicator_ = nullptr;
  QLabel* indicator_icon_ = nullptr;
  QLabel* indicator_text_ = nullptr;
  shared::IconButton* resume_ = nullptr;
  shared::IconButton* stop_ = nullptr;
  shared::IconButton* remove_ = nullptr;
  shared::IconButton* discard_ = nullptr;
  shared::IconButton* clear_ = nullptr;
  shared::DataTable* table_ = nullptr;
  QueueRowsModel* model_ = nullptr;
  bool hide_when_empty_ = false;
};

}  // namespace korvane::explorer::qt

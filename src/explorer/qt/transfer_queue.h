#pragma once

// The lower section of an explorer: its transfer queue as a table (a model over the
// queue and a delegate that draws the direction and the progress, no widget per row)
// under a header with the title, the indicator and the five queue buttons. An entry's
// chevron opens its item results, listed as rows under it, most recent first. It keeps
// nothing of its own: the explorer hands it the queue after every change, and every
// button and click goes back as an explorer command.

#include <QAbstractTableModel>
#include <QWidget>
#include <array>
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
class StateIcon;
}  // namespace korvane::shared

namespace korvane::explorer::qt {

class QueueRowsModel : public QAbstractTableModel {
 public:
  enum Column { Direction, Source, Target, Transferred, Time, Speed, Progress, Count };
  // An entry, one item result of an opened entry, the text of one that has none, or the
  // line under a running entry with the file it transfers now.
  enum class RowKind : std::uint8_t { Entry, Result, Empty, File };
  // The row's status and bar for the delegate.
  static constexpr int kBarRole = Qt::UserRole + 1;
  static constexpr int kIdRole = Qt::UserRole + 2;  // entry rows only
  static constexpr int kFinishedRole = Qt::UserRole + 3;
  static constexpr int kKindRole = Qt::UserRole + 4;      // RowKind
  static constexpr int kExpandedRole = Qt::UserRole + 5;  // entry rows: results shown
  static constexpr int kOutcomeRole = Qt::UserRole + 6;   // result rows: ssh::sftp::ItemOutcome
  static constexpr int kErrorRole = Qt::UserRole + 7;     // result rows: the error's text, if any
  // "queue-entry:<id>", "queue-file:<id>", "transfer-detail:<path>" or "transfer-detail-empty".
  static constexpr int kElementRole = Qt::UserRole + 8;
  static constexpr int kDownloadRole = Qt::UserRole + 9;  // entry rows
  // A card's entry row: the file it transfers now, while that shows (the card's last line).
  static constexpr int kFileRole = Qt::UserRole + 10;

  using QAbstractTableModel::QAbstractTableModel;
  // Rows that came or went are inserted or removed (the view keeps its place and
  // current row); the rest only repaint.
  void set_queue(const TransferQueue& queue, FileSizeFormat format);
  // Result rows with an error under the path: they take two lines.
  const std::vector<int>& tall_rows() const { return tall_; }
  // A single pane shows an entry as a card in its Source cell: that cell then names, for a
  // screen reader, where the files go and the status too, and the card holds the file line
  // (no row of its own).
  void set_card(bool card) { card_ = card; }
  static RowKind kind(const QModelIndex& index) { return RowKind(index.data(kKindRole).toInt()); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Result rows are not selectable nor reached by the arrows: they belong to their entry.
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Entry {
    std::uint64_t id = 0;
    bool download = false;
    bool finished = false;
    bool expanded = false;
    EntryCells cells;
    SharedSnapshot snapshot;  // holds the results
    std::string empty_text;
    // The file line: the file transferred now, how much of it is done, and its percentage.
    std::optional<std::string> file;
    std::string file_done;
    double file_percent = 0;
  };
  struct Key {
    std::uint64_t id = 0;
    RowKind kind = RowKind::Entry;
    std::size_t result = 0;
    bool operator==(const Key&) const = default;
  };
  struct Row {
    Key key;
    std::size_t entry = 0;
  };
  void apply(std::vector<Entry> entries, std::vector<Row> rows);
  QVariant result_data(const Row& row, int column, int role) const;
  QVariant file_data(const Entry& entry, int column, int role) const;

  std::vector<Entry> entries_;
  std::vector<Row> rows_;
  std::vector<int> tall_;
  bool card_ = false;
};

class TransferQueueView : public QWidget {
 public:
  TransferQueueView(std::uint64_t explorer_id, bool single_pane, QWidget* parent = nullptr);

  // Where an entry row's chevron sits in its Direction cell.
  static QRect chevron_rect(const QRect& cell);
  // A single pane's entry is a card in its one shown cell: this is the card's first line,
  // where its chevron sits.
  static QRect card_first_line(const QRect& cell, const QFont& font);
  // The height of a card: the source line, the destination and the status area under it
  // (with the bar's room while it shows one), then the file transferred now, if any.
  static int card_height(const QFont& font, bool bar, bool file);

  void show_queue(const TransferQueue& queue, const QueueButtons& buttons, std::optional<TransferIndicator> indicator,
                  FileSizeFormat format);
  // Brings the newest entry into view (a job was just queued).
  void scroll_to_end();

  shared::DataTable* table() const { return table_; }
  // What Tab goes round inside the queue: the rows, then the buttons that are enabled.
  std::vector<QWidget*> focus_chain() const;

  // The view's commands: SelectBatch from a click and the five buttons'.
  std::function<void(app::ExplorerCommand)> send;
  // After a change of language: the rows hold their words, so the queue is shown again.
  std::function<void()> retranslated;
  // When the queue is hidden while it holds the focus, this moves the focus elsewhere, so
  // that the keys do not go to a queue out of sight.
  std::function<void()> hidden_with_focus;

 protected:
  void changeEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend struct TransferQueueViewWatch;  // the tests' look at its model (testing/)
  void command(app::ExplorerCommandKind kind, std::uint64_t id = 0);
  // Space, Enter and the arrows on an entry row work its chevron.
  bool chevron_key(int key);
  // The chevron of the entry row at `index`, in the viewport; empty for other rows.
  QRect chevron_at(const QModelIndex& index) const;
  void fit_columns();
  void share_with_titles(std::array<int, QueueRowsModel::Count>& widths, int viewport) const;
  void size_rows();
  void retranslate_buttons();

  QWidget* header_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* indicator_ = nullptr;
  shared::StateIcon* indicator_icon_ = nullptr;
  QLabel* indicator_text_ = nullptr;
  shared::IconButton* resume_ = nullptr;
  shared::IconButton* stop_ = nullptr;
  shared::IconButton* remove_ = nullptr;
  shared::IconButton* discard_ = nullptr;
  shared::IconButton* clear_ = nullptr;
  shared::DataTable* table_ = nullptr;
  QueueRowsModel* model_ = nullptr;
  bool single_pane_ = false;
  int tall_height_ = 0;
  bool showing_ = false;
};

}  // namespace korvane::explorer::qt

#pragma once

// The import's rows as a table model: a tick, then name, group, address, port, user,
// authentication and status. The dialog gives the new rows in view their inputs (name,
// group, user) and authentication button; the text typed stays in the row. A saved row is
// shown read-only and cannot be ticked.

#include <QAbstractTableModel>
#include <functional>
#include <vector>

#include "host/import/plan.h"
#include "hosts/data/host_data.h"

namespace korvane::host::qt {

enum ImportColumn : int { kSelect, kName, kGroup, kAddress, kPort, kUser, kAuth, kStatus, kImportColumns };

// "import-row:3", "import-name:3" ...: a cell's element id, also its accessible name's key.
inline constexpr int kElementIdRole = Qt::UserRole + 1;
// The address cell's protocol name, drawn muted after the address; empty for SSH.
inline constexpr int kProtocolLabelRole = Qt::UserRole + 2;

class ImportModel : public QAbstractTableModel {
 public:
  // `data` gives the hosts data the labels of stored credentials come from.
  ImportModel(std::function<const hosts::HostData&()> data, QObject* parent = nullptr);

  const std::vector<ImportRow>& rows() const { return rows_; }
  void set_rows(std::vector<ImportRow> rows);
  // Marks the rows saved meanwhile (unticking them) and forgets deleted credentials.
  void refresh_existing(const hosts::HostData& data);
  void set_selected(int row, bool selected);
  // Ticks every new row, or unticks them all when all were ticked.
  void toggle_all();
  bool all_selected() const;
  bool any_selectable() const;
  void set_auth(int row, ImportAuth auth);
  // Whether a credential gives the row its user (then not edited here).
  bool user_from_credential(int row) const;
  QString auth_label(const ImportRow& row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Counts and ticks changed.
  std::function<void()> on_changed;

 private:
  QVariant display(const ImportRow& row, int row_index, int column) const;
  const hosts::Credential* credential_of(const ImportRow& row) const;
  void changed_row(int row);

  std::function<const hosts::HostData&()> data_;
  std::vector<ImportRow> rows_;
};

}  // namespace korvane::host::qt

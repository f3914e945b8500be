#pragma once
// The depot window's table: one row per slot in use, in slot order. Rows are replaced
// in one batch per refresh; only the cells that changed are announced.
#include <QAbstractTableModel>
#include <vector>

#include "fleet/FleetRows.h"

namespace tarvo {

class FleetTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int SLOT_ROLE = Qt::UserRole;      // the row's slot index
  static constexpr int SORT_ROLE = Qt::UserRole + 1;  // what the column sorts by

  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // `rows` in slot order.
  void update(std::vector<FleetRow> rows);
  const std::vector<FleetRow>& rows() const { return rows_; }

 private:
  std::vector<FleetRow> rows_;
};

}  // namespace tarvo

#include "fleet/ui/FleetTableModel.h"

#include <QBrush>
#include <QColor>

namespace tarvo {

int FleetTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FleetTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FLEET_COLUMNS; }

QVariant FleetTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= FLEET_COLUMNS) return {};
  const FleetRow& r = rows_[static_cast<size_t>(index.row())];
  const int c = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return QString::fromStdString(r.cells[c]);
    case SLOT_ROLE:
      return r.slot;
    case SORT_ROLE:
      if (r.numeric[c]) return QVariant::fromValue<qlonglong>(r.sortKey[c]);
      return QString::fromStdString(r.cells[c]);
    case Qt::BackgroundRole:
      if (r.silent) return QBrush(QColor(0xF4, 0xC7, 0xC3));
      if (r.clockOff) return QBrush(QColor(0xFC, 0xE8, 0xB2));
      return {};
    case Qt::ForegroundRole:
      if (r.standsOut()) return QBrush(QColor(Qt::black));  // readable on the tint in a dark theme too
      return {};
    case Qt::TextAlignmentRole:
      return r.numeric[c] && c != COL_ADDRESS ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
  }
  return {};
}

QVariant FleetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= FLEET_COLUMNS) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return QString::fromStdString(fleetHeading(section));
  return {};
}

void FleetTableModel::update(std::vector<FleetRow> rows) {
  // Rows of slots no longer in use go, from the end so the indexes stay right.
  for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
    int slot = rows_[static_cast<size_t>(i)].slot;
    bool kept = false;
    for (const FleetRow& n : rows) kept |= n.slot == slot;
    if (kept) continue;
    beginRemoveRows({}, i, i);
    rows_.erase(rows_.begin() + i);
    endRemoveRows();
  }
  // New slots come in at their place in slot order; the others change in place.
  for (size_t k = 0; k < rows.size(); ++k) {
    const int at = static_cast<int>(k);
    if (k >= rows_.size() || rows_[k].slot != rows[k].slot) {
      beginInsertRows({}, at, at);
      rows_.insert(rows_.begin() + at, std::move(rows[k]));
      endInsertRows();
      continue;
    }
    if (rows_[k] == rows[k]) continue;
    // A row that starts or stops standing out is tinted anew in every cell.
    const bool tint = rows_[k].silent != rows[k].silent || rows_[k].clockOff != rows[k].clockOff;
    int first = FLEET_COLUMNS, last = -1;
    for (int c = 0; c < FLEET_COLUMNS; ++c) {
      if (tint || rows_[k].cells[c] != rows[k].cells[c]) {
        first = std::min(first, c);
        last = c;
      }
    }
    rows_[k] = std::move(rows[k]);
    if (last >= 0) emit dataChanged(index(at, first), index(at, last));
  }
}

}  // namespace tarvo

#pragma once
// The two small dialogs of the archive window: the list of records left out of the chart for
// their time, and the choice of the identified device an unidentified one is merged into.
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "archive/ArchiveStore.h"
#include "archive/ArchiveSummary.h"

namespace tarvo {

// Shows the first of the records whose time is impossible (`total` of them), without waiting.
void showImpossibleRecords(QWidget* parent, const std::vector<ImpossibleRecord>& shown, int64_t total);
// The row of `devices` the operator chose to merge into (an identified device); nullopt when
// there is none or the operator cancelled.
std::optional<int> chooseMergeTarget(QWidget* parent, const std::vector<DeviceEntry>& devices);

}  // namespace tarvo

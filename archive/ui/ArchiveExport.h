#pragma once
// tarvo-client --export-archive FILE.csv [--device ADDR] [--from DATE] [--to DATE]:
// the archive window's CSV written without a display.
#include "app/ui/CommandLine.h"

namespace tarvo {

// The exit status: 0 written, 1 the archive or the file failed, 2 a date or CSV encoding that is none.
// Needs a QCoreApplication (the configuration lies beside the program).
// --import-records: prints what was stored; 0 stored, 1 failed, 2 usage.
int runRecordsImport(const CommandLine::RecordsImport& request);
int runArchiveExport(const CommandLine::ArchiveExport& request);

}  // namespace tarvo

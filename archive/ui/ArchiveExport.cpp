/*
 * Runs the archive's import and export from the command line and turns each outcome into an exit
 * status. Both check their arguments first, so a usage error returns 2 before the configuration is
 * loaded or an archive opened. They then open the archive named in the configuration, print the
 * counts to standard output, and report an ArchiveError on standard error with status 1.
 */
#include "archive/ui/ArchiveExport.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "app/ui/ClientConfigFile.h"
#include "app/Texts.h"
#include "archive/ArchiveCsv.h"
#include "archive/ArchiveSummary.h"
#include "archive/RecordImport.h"
#include "platform/Files.h"

namespace tarvo {

namespace {

// Returns the status itself, so a caller can print the reason and leave in a single return
// statement.
int usage(const char* why) {
  std::fprintf(stderr,
               "tarvo-client: %s\nusage: tarvo-client --export-archive FILE.csv [--device ADDR] "
               "[--from YYYY-MM-DD] [--to YYYY-MM-DD] [--csv-encoding utf8|utf8-bom]\n",
               why);
  return 2;
}

}  // namespace

int runRecordsImport(const CommandLine::RecordsImport& request) {
  if (request.file.empty()) return usage("no record file named");
  const AppConfig config = loadClientConfig(clientConfigCandidates());
  setLanguageId(config.languageId);
  try {
    std::unique_ptr<ArchiveStore> store = openArchive(config.archiveUrl);
    ImportResult r = importRecordsFile(*store, request.file, request.device);
    std::printf("%zu records read from %s: %zu new, %zu differ from the archive (kept as conflicts)\n", r.read,
                request.file.c_str(), r.stored.added, r.stored.differing);
    // Skipped lines are reported but do not count as failure; the status stays 0.
    if (r.skippedLines) std::printf("%zu lines were no records and were left out\n", r.skippedLines);
    return 0;
  } catch (const ArchiveError& e) {
    std::fprintf(stderr, "tarvo-client: %s\n", e.what());
    return 1;
  }
}

int runArchiveExport(const CommandLine::ArchiveExport& request) {
  const std::string& file = request.file;
  const std::string& device = request.device;
  // Days are whole numbers in the form YYYYMMDD, so these two bounds leave the range open at an
  // end whose option is not given.
  int fromDay = 0, toDay = 99991231;
  // Each pair holds pointers, so the loop writes straight into fromDay and toDay. An empty option
  // keeps its default, and a 0 from parseDay means the text is no date.
  for (auto [text, day] : {std::pair{&request.from, &fromDay}, std::pair{&request.to, &toDay}}) {
    if (text->empty()) continue;
    *day = parseDay(*text);
    if (!*day) return usage(("not a date: " + *text).c_str());
  }
  if (file.empty()) return usage("no CSV file named");
  CsvEncoding encoding = CsvEncoding::Utf8Bom;
  if (request.csvEncoding == "utf8")
    encoding = CsvEncoding::Utf8;
  else if (!request.csvEncoding.empty() && request.csvEncoding != "utf8-bom")
    return usage(("not a CSV encoding: " + request.csvEncoding + " (utf8 or utf8-bom)").c_str());

  const AppConfig config = loadClientConfig(clientConfigCandidates());
  setLanguageId(config.languageId);
  try {
    // Opening a file archive creates it: an export from one that is not there would leave an
    // empty archive behind and report "0 records" as if there were nothing to find.
    ArchiveLocation where = parseArchiveUrl(config.archiveUrl);
    platform::FileState st;
    // Only a file that does not exist is stopped here. Any other file error, and any archive that
    // is not a Sqlite file, goes on to openArchive, which reports its own failure.
    if (where.kind == ArchiveLocation::Kind::Sqlite && platform::fileState(where.target, st) == ENOENT) {
      std::fprintf(stderr, "tarvo-client: %s %s\n",
                   pickText("no hay ningún archivo de registros en", "没有记录档案:", "there is no records archive at"),
                   where.target.c_str());
      return 1;
    }
    std::unique_ptr<ArchiveStore> store = openArchive(config.archiveUrl);
    ArchiveSelection sel;
    sel.fromDay = fromDay;
    sel.toDay = toDay;
    sel.func = config.func;
    for (const DeviceEntry& d : store->devices())
      if (device.empty() || d.device.address == device) sel.devices.push_back(d);
    // A named device that matches no address is an error. Without --device, an archive that lists
    // no devices still goes on to the writer with an empty selection.
    if (sel.devices.empty() && !device.empty()) {
      std::fprintf(stderr, "tarvo-client: the archive holds no device %s\n", device.c_str());
      return 1;
    }
    size_t rows = writeArchiveCsv(*store, sel, file, encoding);
    std::printf("%zu records written to %s\n", rows, file.c_str());
    return 0;
  } catch (const ArchiveError& e) {
    std::fprintf(stderr, "tarvo-client: %s\n", e.what());
    return 1;
  }
}

}  // namespace tarvo

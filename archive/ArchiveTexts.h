#pragma once
// The archive's texts in the three languages.
#include <cstdint>
#include <string>

namespace tarvo {

const char* recordsArchiveText();  // the menu entry and the window's title
const char* exportCsvText();
std::string archiveNotUpdatedText(const std::string& reason);
std::string archiveUnavailableText(const std::string& reason);
std::string csvWrittenText(size_t rows, const std::string& path);
std::string csvNotWrittenText(const std::string& reason);
std::string libpqMissingText(const std::string& reason);  // a PostgreSQL archive without libpq installed
struct ArchiveDevice;
// How a device is shown: its address, firmware, MAC and Device ID, the device's bytes decoded.
std::string deviceLabel(const ArchiveDevice& d);
// "ADDRESS (not identified)": a device that did not tell its MAC and Device ID.
std::string notIdentifiedText(const std::string& address);
std::string recordsDifferText(size_t count);
const char* mergeIntoText();
const char* withConflictsText();
const char* importRecordsText();  // the File menu entry, its access key marked
std::string importedText(size_t read, size_t added, size_t differing);
std::string conflictsCountText(int64_t count);
std::string mergedText(size_t added, size_t differing);
std::string downloadsWaitingText(const std::string& devices);
std::string spoolNotWrittenText(const std::string& reason);
std::string spoolUnreadableText(const std::string& path);

// The window's chart and notes.
const char* passengersText();                                    // the value axis
std::string chartTitleText(int kind, int days, size_t devices);  // kind: BinKind as int
const char* binAxisText(int kind);
std::string totalsText(long long on, long long off);
std::string suspectRuleText(long long minimum, int dayStartHour);
std::string suspectItemText(const std::string& day, const std::string& device, long long on, long long off,
                            bool fromStations);
std::string stationDaysText(size_t days);
std::string impossibleNotInChartText(long long n);
const char* listImpossibleText();  // the button beside it
const char* impossibleTitleText();
std::string impossibleShownText(size_t shown, long long total);
const char* readingArchiveText();

}  // namespace tarvo

#pragma once
// The archive's texts in the three languages.
#include <string>

namespace tarvo {

const char* recordsArchiveText();  // the menu entry and the window's title
const char* exportCsvText();
std::string archiveNotUpdatedText(const std::string& reason);
std::string archiveUnavailableText(const std::string& reason);
std::string csvWrittenText(size_t rows, const std::string& path);
std::string csvNotWrittenText(const std::string& reason);

}  // namespace tarvo

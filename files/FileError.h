#pragma once
// Why a file could not be written, in the operator's language.
#include <string>

namespace tarvo {

// The reason of an errno value: the common ones (no permission, disk full, read-only file
// system, file too large, missing folder…) in the current language, others as the system says.
std::string fileErrorText(int err);
// `message` followed by the reason: "Could not write the file: /x/y (no space left on the disk)".
// `message` stays as it was when `err` is 0.
std::string withFileError(const std::string& message, int err);

}  // namespace tarvo

#pragma once
// One member of a zip file held in memory, inflated piece by piece. The file is taken as
// hostile: every offset and size read from it is checked against the bytes there are, and
// the member's output against a bound the caller sets.
#include <cstddef>
#include <functional>
#include <string>

namespace tarvo {

// Hands the member `name`'s bytes to `take` in pieces (false from it stops the reading) and
// returns an empty text, or why the member could not be read: missing, damaged, stored in
// a way this reader does not know, or larger than `most` bytes.
std::string readZipMember(const std::string& zip, const std::string& name, size_t most,
                          const std::function<bool(const char* data, size_t size)>& take);

}  // namespace tarvo

#pragma once
// Reading a small file that anybody may have put there (a configuration, the kept state).
#include <cstddef>
#include <string>

namespace tarvo {

// At most `limit` bytes of a regular file; false for anything else (a FIFO, a device, a folder)
// or when it cannot be opened, with the errno in `err`. Opened without blocking: a FIFO with no
// writer would otherwise hold the caller forever. `whole` tells whether the end was reached.
bool readRegularFile(const std::string& path, size_t limit, std::string& out, bool* whole = nullptr,
                     int* err = nullptr);

}  // namespace tarvo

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
// The whole of a regular file, however long (a file the client wrote itself); false as above.
bool readWholeFile(const std::string& path, std::string& out, int* err = nullptr);
// `path`'s folder joined with `name`, as std::filesystem's parent_path() / name would: a bare
// file name gives `name` alone. Both separators count on Windows.
std::string besideFile(const std::string& path, const std::string& name);
// The last part of `path`: its file name.
std::string fileNameOf(const std::string& path);
// `name` inside `folder`.
std::string inFolder(const std::string& folder, const std::string& name);

}  // namespace tarvo

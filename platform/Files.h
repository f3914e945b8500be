#pragma once
// Files as the client needs them: the partial files the atomic writer makes and marks, reading and
// writing at offsets, what a path names, a folder's partials looked through. Paths are UTF-8 on
// every system; failures are errno values on every system, so one message table tells them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tarvo::platform {

// An open file: a descriptor, or a Windows handle.
using File = std::intptr_t;
inline constexpr File NO_FILE = -1;

// The folder part and the name of `path` (".": a bare name); both separators count on Windows.
std::string folderOf(const std::string& path, std::string& name);

struct FileState {
  bool folder = false;
  bool regular = false;
  bool ownerWritable = false;  // the owner's write permission, or no read-only attribute
  int64_t size = 0;
  unsigned mode = 0;  // the permission bits where the system has them
};
// 0, or the errno why nothing is told (ENOENT: nothing is there).
int fileState(const std::string& path, FileState& out);
// 0 when this process may write the file that exists at `path`, else the errno.
int mayWrite(const std::string& path);
// Where a write to `path` lands when a symbolic link is there: the file it names, hop by hop, also
// when that file is still to be made. `path` stays as it is when it is no link. 0 or the errno.
int writeTarget(std::string& path);
// Makes `folder` and the folders above it that are missing; 0 or the errno.
int makeFolders(const std::string& folder);

// A new file at `path`, whose "XXXXXX" is filled with a name not yet taken, open for reading and
// writing and marked as a partial being written until it is closed. `replaced`: the file whose
// permission it takes, or null for a new file's. NO_FILE with `err` when it cannot be made.
File createPartial(std::string& path, const FileState* replaced, int& err);
// Takes the partial mark of a file nobody writes any more; false when a writer still holds it.
bool takePartialMark(File f);
// For a library that opens the partial at `path` by name and shares it with no other opening
// (Windows' zip writer): lendPartial gives back what stays open meanwhile (`f` itself where
// openings share, NO_FILE where `f` had to be closed), and reclaimPartial opens it again
// afterwards with its mark, or hands `held` back. NO_FILE with `err` when it cannot.
File lendPartial(File f);
File reclaimPartial(File held, const std::string& path, int& err);

// Opens `path` for reading without waiting on what is no regular file (a FIFO with no writer),
// and tells what it is. NO_FILE with `err` when it cannot be opened.
File openForReading(const std::string& path, FileState& state, int& err);
// Opens an existing file for writing at offsets; its bytes stay. NO_FILE with `err`.
File openForWriting(const std::string& path, int& err);
// 0, or the errno of the close (a write the system had put off may fail only here).
int closeFile(File f);

// Up to `size` bytes from `offset` into `out`, fewer only at the end; 0 or the errno.
int readAt(File f, int64_t offset, void* out, size_t size, size_t& got);
// Appends every byte at the current end or fails with the errno (ENOSPC for a write that takes nothing).
int writeAll(File f, const void* data, size_t size);
struct Piece {
  const void* data;
  size_t size;
};
// The pieces one after the other from `offset`, every byte or the errno; `done` counts what went in.
int writeAt(File f, uint64_t offset, const Piece* pieces, int count, size_t& done);
// The bytes the file holds now; -1 when it cannot be told.
int64_t sizeOf(File f);
// Cuts the file to `size` bytes; 0 or the errno.
int cutTo(File f, int64_t size);
// Flushes the file's bytes to the disk; 0 or the errno (EINVAL: the file system cannot).
int flushToDisk(File f);
// Makes a rename in `folder` durable, where the system asks for it.
void flushFolder(const std::string& folder);

// Renames `from` over `to`, which is replaced when it exists; 0 or the errno.
int replaceFile(const std::string& from, const std::string& to);
// 0 or the errno.
int removeFile(const std::string& path);

// Which file an open C stream is, to tell whether its descriptor still holds the same one.
struct FileIdentity {
  uint64_t volume = 0, index = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> identityOf(std::FILE* stream);

// This process's number, and when it started on the clock file times are told by (nanoseconds
// since 1970); false when that cannot be told.
long processId();
bool processStartNs(int64_t& ns);

// The partial files of one folder looked through, each reached by its name in it.
class Folder {
 public:
  explicit Folder(const std::string& path);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  bool opened() const;
  // The next name in it; false at the end.
  bool next(std::string& name);
  // Opens `name` for reading when it is a regular file of this user (no link) last written before
  // `beforeNs` whose partial mark nobody holds; the mark is then held until the file is closed.
  File openAbandoned(const std::string& name, int64_t beforeNs);
  // 0 or the errno.
  int remove(const std::string& name);
  // Gives `from` the name `to` unless that is taken: 0, EEXIST when it is, or another errno.
  int renameNoReplace(const std::string& from, const std::string& to);

 private:
  struct State;
  State* state_;
};

// A failure the system tells apart from a full disk that the operator reads as one (a quota).
bool isQuotaExceeded(int err);

}  // namespace tarvo::platform

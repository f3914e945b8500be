#pragma once
// Every file the client writes (records, log, video, exports) goes through this one helper,
// with one set of rules:
// - the bytes go to a hidden partial file in the target's folder, which is flushed to disk and
//   renamed over the target only when complete: a failure at any point leaves the old file;
// - a target that may not be written (a read-only file, a folder) is refused before anything
//   is made, as renaming over it would bypass its permission;
// - a symbolic link is written through: the file it names is replaced or made, the link stays;
// - the finished file keeps the mode of the file it replaces (a new one: 0666 less the umask);
// - the partial carries a lock while it is open, so one left behind by a killed process is told
//   from one being written, and removed when the next file is written to that folder;
// - the first failure sticks, with its errno (errorText() in the operator's language).
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Files.h"

namespace tarvo {

class AtomicFile {
 public:
  // Refuses or opens the partial at once; see opened() and errorCode().
  explicit AtomicFile(std::string target);
  ~AtomicFile();  // abort() unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The partial is open and nothing has failed yet.
  bool opened() const { return fd_ != platform::NO_FILE && errno_ == 0; }
  // The path the file lands at: the target, or what a symbolic link there points to.
  const std::string& target() const { return target_; }
  // For a library that writes by name (libxlsxwriter): let it write here, then commit().
  // Opening the path again keeps the same file, so the lock taken on it stays. A library that
  // shares its opening with none (Windows' zip writer) opens it between lendPartial() and
  // reclaimPartial(), while this one is closed.
  const std::string& partialPath() const { return partialPath_; }
  void lendPartial();
  void reclaimPartial();

  // Writes every byte or fails; after a failure every call fails.
  bool write(const void* data, size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  // Records a failure met outside this class (a library's error); the first one sticks.
  void fail(int err);
  // Flushes to disk and renames over the target. `check` may first inspect the finished
  // partial through its open file; false from it fails with EIO.
  // False leaves the target as it was and the partial removed.
  bool commit(bool (*check)(platform::File f) = nullptr);
  // Gives the file up: the partial is removed, the target stays as it was.
  void abort();
  // After a failure that leaves the bytes written so far of use (a recording cut short by a full
  // disk still plays up to its last whole frame): flushes what it can and renames the partial
  // over the target all the same. The failure stays recorded. False when the rename failed; the
  // partial is then removed.
  bool keep();

  bool committed() const { return committed_; }
  int errorCode() const { return errno_; }
  // The reason of the first failure in the operator's language (empty when none).
  std::string errorText() const;

 private:
  void open();
  void finishRenamed();
  std::string target_;
  std::string partialPath_;
  platform::File fd_ = platform::NO_FILE;
  bool lent_ = false;  // closed for a library's own opening: the partial is still ours
  int errno_ = 0;
  bool committed_ = false;
};

// A whole file in one call; `err` receives the errno of a failure.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, int* err = nullptr);

}  // namespace tarvo

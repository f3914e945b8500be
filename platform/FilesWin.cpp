#include "platform/Files.h"

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>

#include "platform/Utf16.h"
#include "platform/WinErrors.h"

namespace tarvo::platform {

namespace {

HANDLE handleOf(File f) { return reinterpret_cast<HANDLE>(f); }
File fileOf(HANDLE h) { return h == INVALID_HANDLE_VALUE ? NO_FILE : reinterpret_cast<File>(h); }

// A path for the wide calls; false (EINVAL) for bytes that are no UTF-8, so no other file opens.
bool wide(const std::string& path, std::wstring& out) {
  const std::optional<std::u16string> w = toUtf16(path);
  if (!w) return false;
  out.assign(w->begin(), w->end());
  return true;
}

// The partial mark: one byte far past any end a file of ours reaches. A lock on Windows keeps
// others from the bytes it covers, and the bytes written stay free this way.
constexpr DWORD MARK_LOW = 0xFFFFFFFEu, MARK_HIGH = 0x7FFFFFFFu;

bool lockMark(HANDLE h) {
  OVERLAPPED at{};
  at.Offset = MARK_LOW;
  at.OffsetHigh = MARK_HIGH;
  return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// 100-nanosecond steps since 1601 to nanoseconds since 1970.
int64_t unixNs(const FILETIME& t) {
  const uint64_t ticks = (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  return (static_cast<int64_t>(ticks) - 116444736000000000LL) * 100;
}

void fillState(const BY_HANDLE_FILE_INFORMATION& info, DWORD type, FileState& out) {
  out.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.regular = !out.folder && type == FILE_TYPE_DISK;
  out.ownerWritable = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  out.size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  out.mode = 0;
}

}  // namespace

std::string folderOf(const std::string& path, std::string& name) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) {
    name = path;
    return ".";
  }
  name = path.substr(slash + 1);
  // "C:/x" lies in the drive's root, not in the drive's current folder that "C:" names.
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

int fileState(const std::string& path, FileState& out) {
  std::wstring w;
  if (!wide(path, w)) return EINVAL;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data)) return lastErrno();
  out = FileState{};
  out.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.regular = !out.folder && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  out.ownerWritable = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  out.size = static_cast<int64_t>((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
  return 0;
}

int mayWrite(const std::string& path) {
  FileState st;
  if (int err = fileState(path, st)) return err;
  return st.ownerWritable ? 0 : EACCES;
}

int writeTarget(std::string& path) {
  std::wstring w;
  if (!wide(path, w)) return EINVAL;
  const DWORD attributes = GetFileAttributesW(w.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return 0;
  // A symbolic link: the file it names, as the system resolves it. One that names nothing yet is
  // written as a plain file in its place.
  HANDLE h = CreateFileW(w.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  std::wstring final(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  CloseHandle(h);
  if (n == 0 || n >= final.size()) return 0;
  final.resize(n);
  // "\\?\C:\x" to "C:\x" and "\\?\UNC\host\share" to "\\host\share": the prefixed form takes no
  // "/", which the names made here use. Any other form: the link's own path is written.
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
    final.erase(2, 6);
  else if (final.rfind(L"\\\\?\\", 0) == 0 && final.size() > 6 && final[5] == L':')
    final.erase(0, 4);
  else if (final.rfind(L"\\\\?\\", 0) == 0)
    return 0;
  const std::optional<std::string> utf8 = fromUtf16(std::u16string(final.begin(), final.end()));
  if (utf8) path = *utf8;
  return 0;
}

int makeFolders(const std::string& folder) {
  FileState st;
  if (fileState(folder, st) == 0) return st.folder ? 0 : EEXIST;
  std::string name;
  const std::string above = folderOf(folder, name);
  if (!name.empty() && above != folder && above != ".") {
    if (int err = makeFolders(above)) return err;
  }
  std::wstring w;
  if (!wide(folder, w)) return EINVAL;
  if (CreateDirectoryW(w.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return 0;
  return lastErrno();
}

File createPartial(std::string& path, const FileState*, int& err) {
  static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<unsigned> counter{0};
  const size_t at = path.find("XXXXXX");
  std::random_device device;
  std::mt19937 pick(device() ^ (static_cast<unsigned>(GetCurrentProcessId()) << 8) ^ counter++);
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = 0; i < 6; ++i) path[at + i] = LETTERS[pick() % (sizeof LETTERS - 1)];
    std::wstring w;
    if (!wide(path, w)) {
      err = EINVAL;
      return NO_FILE;
    }
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      // Held until the partial is renamed or removed: the mark of a partial still being written.
      lockMark(h);
      return fileOf(h);
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      err = errnoOf(code);
      return NO_FILE;
    }
  }
  err = EEXIST;
  return NO_FILE;
}

bool takePartialMark(File f) { return lockMark(handleOf(f)); }

// The library's opening shares nothing, so this one goes meanwhile; its mark with it, which
// only a cleaner started since the library's last write could take for a writer gone.
File lendPartial(File f) {
  CloseHandle(handleOf(f));
  return NO_FILE;
}

File reclaimPartial(File held, const std::string& path, int& err) {
  if (held != NO_FILE) return held;
  std::wstring w;
  if (!wide(path, w)) {
    err = EINVAL;
    return NO_FILE;
  }
  HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    err = lastErrno();
    return NO_FILE;
  }
  lockMark(h);
  return fileOf(h);
}

File openForReading(const std::string& path, FileState& state, int& err) {
  std::wstring w;
  if (!wide(path, w)) {
    err = EINVAL;
    return NO_FILE;
  }
  // Backup semantics: a folder opens too, and is told as one.
  HANDLE h =
      CreateFileW(w.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    err = lastErrno();
    return NO_FILE;
  }
  state = FileState{};
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD type = GetFileType(h);
  if (GetFileInformationByHandle(h, &info)) fillState(info, type, state);
  return fileOf(h);
}

File openForWriting(const std::string& path, int& err) {
  std::wstring w;
  if (!wide(path, w)) {
    err = EINVAL;
    return NO_FILE;
  }
  HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) err = lastErrno();
  return fileOf(h);
}

int closeFile(File f) { return CloseHandle(handleOf(f)) ? 0 : lastErrno(); }

int readAt(File f, int64_t offset, void* out, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    OVERLAPPED at{};
    const uint64_t from = static_cast<uint64_t>(offset) + got;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - got, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(handleOf(f), static_cast<char*>(out) + got, want, &n, &at)) {
      const DWORD code = GetLastError();
      return code == ERROR_HANDLE_EOF ? 0 : errnoOf(code);
    }
    if (n == 0) break;
    got += n;
  }
  return 0;
}

int writeAll(File f, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!WriteFile(handleOf(f), p, want, &n, nullptr)) return lastErrno();
    if (n == 0) return ENOSPC;
    p += n;
    size -= n;
  }
  return 0;
}

int writeAt(File f, uint64_t offset, const Piece* pieces, int count, size_t& done) {
  done = 0;
  for (int i = 0; i < count; ++i) {
    const char* p = static_cast<const char*>(pieces[i].data);
    size_t left = pieces[i].size;
    while (left > 0) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(left, 1u << 30));
      if (!WriteFile(handleOf(f), p, want, &n, &at)) return lastErrno();
      if (n == 0) return ENOSPC;  // a write that takes nothing without saying why: the disk is full
      p += n;
      left -= n;
      offset += n;
      done += n;
    }
  }
  return 0;
}

int64_t sizeOf(File f) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(handleOf(f), &size) ? static_cast<int64_t>(size.QuadPart) : -1;
}

int cutTo(File f, int64_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = size;
  if (!SetFilePointerEx(handleOf(f), at, nullptr, FILE_BEGIN) || !SetEndOfFile(handleOf(f))) return lastErrno();
  return 0;
}

int flushToDisk(File f) { return FlushFileBuffers(handleOf(f)) ? 0 : lastErrno(); }

// The rename is written through instead.
void flushFolder(const std::string&) {}

int replaceFile(const std::string& from, const std::string& to) {
  std::wstring a, b;
  if (!wide(from, a) || !wide(to, b)) return EINVAL;
  if (MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  return lastErrno();
}

int removeFile(const std::string& path) {
  std::wstring w;
  if (!wide(path, w)) return EINVAL;
  return DeleteFileW(w.c_str()) ? 0 : lastErrno();
}

std::optional<FileIdentity> identityOf(std::FILE* stream) {
  const int fd = stream ? _fileno(stream) : -1;
  if (fd < 0) return std::nullopt;
  const intptr_t h = _get_osfhandle(fd);
  BY_HANDLE_FILE_INFORMATION info{};
  if (h == -1 || !GetFileInformationByHandle(reinterpret_cast<HANDLE>(h), &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

long processId() { return static_cast<long>(GetCurrentProcessId()); }

bool processStartNs(int64_t& ns) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return false;
  ns = unixNs(created);
  return true;
}

struct Folder::State {
  std::string path;
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW first{};
  bool pending = false;  // `first` still to be handed out
};

Folder::Folder(const std::string& path) : state_(new State) {
  state_->path = path;
  std::wstring w;
  if (!wide(path + "/*", w)) return;
  state_->find = FindFirstFileExW(w.c_str(), FindExInfoBasic, &state_->first, FindExSearchNameMatch, nullptr, 0);
  state_->pending = state_->find != INVALID_HANDLE_VALUE;
}

Folder::~Folder() {
  if (state_->find != INVALID_HANDLE_VALUE) FindClose(state_->find);
  delete state_;
}

bool Folder::opened() const { return state_->find != INVALID_HANDLE_VALUE; }

bool Folder::next(std::string& name) {
  if (state_->find == INVALID_HANDLE_VALUE) return false;
  for (;;) {
    if (!state_->pending && !FindNextFileW(state_->find, &state_->first)) return false;
    state_->pending = false;
    const std::wstring_view w(state_->first.cFileName);
    const std::optional<std::string> utf8 = fromUtf16(std::u16string(w.begin(), w.end()));
    if (!utf8) continue;  // a name no UTF-8 can hold is no partial of ours
    name = *utf8;
    return true;
  }
}

File Folder::openAbandoned(const std::string& name, int64_t beforeNs) {
  std::wstring w;
  if (!wide(state_->path + "/" + name, w)) return NO_FILE;
  HANDLE h =
      CreateFileW(w.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return NO_FILE;
  BY_HANDLE_FILE_INFORMATION info{};
  // The folders are the user's own: no owner to compare. A link is never followed.
  const bool stale = GetFileInformationByHandle(h, &info) &&
                     (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                     GetFileType(h) == FILE_TYPE_DISK && unixNs(info.ftLastWriteTime) < beforeNs && lockMark(h);
  if (stale) return fileOf(h);
  CloseHandle(h);
  return NO_FILE;
}

int Folder::remove(const std::string& name) { return removeFile(state_->path + "/" + name); }

int Folder::renameNoReplace(const std::string& from, const std::string& to) {
  std::wstring a, b;
  if (!wide(state_->path + "/" + from, a) || !wide(state_->path + "/" + to, b)) return EINVAL;
  if (MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  return lastErrno();
}

// Windows tells a quota as a full disk already (see errnoOf).
bool isQuotaExceeded(int) { return false; }

}  // namespace tarvo::platform

#pragma once
// Downloads on their way to the archive, kept on disk until their store commits: a client
// killed (or an archive that cannot be written) after "Download is done!" loses nothing.
// One file per download in the spool folder beside the archive, written whole through the
// atomic-file helper; read back as hostile input (a checksum, every length bounded).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchivedRecord.h"
#include "link/Bytes.h"

namespace tarvo {

struct SpoolEntry {
  ArchiveDevice device;
  // True while the link had not told its identity when the entry was written: read back after
  // a restart, such an entry is stored as not identified.
  bool identityPending = false;
  std::vector<CountRecord> records;
};

std::string encodeSpoolEntry(const SpoolEntry& entry);
// nullopt for anything that is not a whole entry this client wrote.
std::optional<SpoolEntry> decodeSpoolEntry(const std::string& bytes);
// The same read from a file piece by piece, without the whole file in memory.
std::optional<SpoolEntry> readSpoolFile(const std::string& path);
// The same with each record handed to `each` as it is read, none of them kept (entry.records
// stays empty): a download is stored from its file without all its records in memory. The
// checksum is known only at the end, so `each` may have seen records of an entry refused then.
std::optional<SpoolEntry> readSpoolFile(const std::string& path, const RecordFn& each);

// The spool folder of an [Archive] Url: "spool" beside an SQLite file; for a server, beside
// the default archive file of this user, in a folder of that server and database ("spool-HASH").
std::string spoolFolderFor(const std::string& archiveUrl);

// Writes the entry as a new file of the folder (made when missing); returns its path, or
// nullopt with `error` set.
std::optional<std::string> writeSpoolEntry(const std::string& folder, const SpoolEntry& entry, std::string& error);
// The same with the first `count` records of a reply payload in place of entry.records, decoded
// one at a time as they are written.
std::optional<std::string> writeSpoolEntry(const std::string& folder, const SpoolEntry& entry, ByteView payload,
                                           size_t count, std::string& error);
// The entries waiting in the folder, oldest first.
std::vector<std::string> pendingSpoolFiles(const std::string& folder);
// A file that cannot be read is set aside (renamed, never deleted) so it is not read again.
void setSpoolFileAside(const std::string& path);

}  // namespace tarvo

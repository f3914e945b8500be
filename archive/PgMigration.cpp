/*
 * Brings the schema of a PostgreSQL archive up to a target version inside one transaction. The
 * version is read first without a lock, to leave early when nothing is due, and again under an
 * advisory lock that makes clients take turns. Each step's SQL is followed by its version number,
 * so a failure takes schema, data and version back together.
 */
#include "archive/PgMigration.h"

#include <string>

#include "archive/ArchiveStore.h"
#include "archive/Schema.h"

namespace tarvo {

namespace {

// Texts an older client decoded go back to the device's bytes.
void restoreDeviceBytes(PgSession& db) {
  PgResult r = db.params("SELECT id, firmware, device_id FROM device", 0, nullptr);
  for (int i = 0; i < r.rows(); ++i) {
    std::string firmware = byteaText(legacyTextToDeviceBytes(fromByteaText(r.at(i, 1))));
    std::string id = byteaText(legacyTextToDeviceBytes(fromByteaText(r.at(i, 2))));
    const char* p[3] = {firmware.c_str(), id.c_str(), r.at(i, 0)};
    db.params("UPDATE device SET firmware = $1, device_id = $2 WHERE id = $3", 3, p);
  }
}

int storedVersion(PgSession& db) {
  // to_regclass gives NULL for a missing table where a plain SELECT would fail. No table and no
  // row both count as version 0.
  PgResult t = db.params("SELECT to_regclass('schema_version') IS NOT NULL", 0, nullptr);
  if (std::string(t.at(0, 0)) != "t") return 0;
  PgResult v = db.params("SELECT version FROM schema_version", 0, nullptr);
  return v.rows() ? static_cast<int>(v.integer(0, 0)) : 0;
}

void checkNotNewer(const PgSession& db, int version) {
  if (version > latestSchemaVersion())
    throw ArchiveError(db.where() + " has schema version " + std::to_string(version) +
                       ", newer than this client knows (" + std::to_string(latestSchemaVersion()) + ")");
}

}  // namespace

void migratePostgresArchive(PgSession& db, int target) {
  int version = storedVersion(db);
  checkNotNewer(db, version);
  if (version >= target) return;  // nothing to write: a read-only archive opens for reading
  db.exec("BEGIN");
  try {
    // Two clients starting at once: the second waits and then finds the schema up to date.
    db.exec("SELECT pg_advisory_xact_lock(7262217)");
    db.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    PgResult v = db.params("SELECT version FROM schema_version", 0, nullptr);
    version = v.rows() ? static_cast<int>(v.integer(0, 0)) : 0;
    // The UPDATE below needs a row to change.
    if (!v.rows()) db.exec("INSERT INTO schema_version VALUES(0)");
    // Another client may have raised the version while this one waited for the lock.
    checkNotNewer(db, version);
    for (const MigrationStep& step : archiveMigrations()) {
      // With version 2 stored and target 4, steps 3 and 4 run.
      if (step.version <= version || step.version > target) continue;
      db.exec(step.postgresql);
      if (step.version == IDENTITY_SCHEMA_VERSION) restoreDeviceBytes(db);
      std::string n = std::to_string(step.version);
      const char* p[1] = {n.c_str()};
      db.params("UPDATE schema_version SET version = $1", 1, p);
    }
    // Ending the transaction, here or by rollback, also releases the lock.
    db.exec("COMMIT");
  } catch (...) {
    db.rollback();
    throw;
  }
}

}  // namespace tarvo

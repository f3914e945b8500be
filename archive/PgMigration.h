#pragma once
// The schema of the archive on a PostgreSQL server brought up to a version, once, whichever
// client of the depot comes first.
#include "archive/PgSession.h"

namespace tarvo {

// Applies the migration steps above the stored version up to `target`; nothing is written when
// the archive is up to date, and one newer than this client knows is refused (ArchiveError).
void migratePostgresArchive(PgSession& db, int target);

}  // namespace tarvo

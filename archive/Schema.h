#pragma once
// The archive's tables as numbered migration steps, one text per back end.
// A store applies, in one transaction, every step above the version it finds.
#include <vector>

namespace tarvo {

struct MigrationStep {
  int version;
  const char* sqlite;
  const char* postgresql;
};

const std::vector<MigrationStep>& archiveMigrations();
int latestSchemaVersion();

}  // namespace tarvo

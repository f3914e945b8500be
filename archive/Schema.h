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

// The version from which a device is its MAC and Device ID (its texts kept as the device's
// bytes); a store turns the texts older clients decoded back into those bytes after this step.
constexpr int IDENTITY_SCHEMA_VERSION = 4;

// Moves every device of the session table device_merge(from_device, into_device) into its
// partner, on either back end: records not held yet, conflicts for those held with other
// values, the address history; boardings of the receiving devices summed afresh.
const char* mergeDevicesSql();

}  // namespace tarvo

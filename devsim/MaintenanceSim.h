#pragma once
// Log, erase, restart, factory reset and the two upgrades.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "link/Bytes.h"

namespace tarvo::sim {

struct MaintenanceSim {
  std::string log =
      "2026-12-18 06:00:01 boot: counter firmware started\n"
      "2026-12-18 06:00:02 camera: channel 1 ready\n"
      "2026-12-18 06:00:02 camera: channel 2 ready\n"
      "2026-12-18 06:00:05 net: link up 192.168.1.254\n";
  int32_t eraseResult = 1;
  int32_t upgradeResult = 1;   // final result of 21 and 22: 1, 0 or -1
  bool extraAck = false;       // acknowledge once more after the last block before the final reply
  int restartRefuseMs = 3000;  // after 19 and 20 the device is away this long
  bool answerUploads = true;   // false: a device that never acknowledges an upload
  int resultDelayMs = 0;       // a device writing its image this long before the final reply
  Bytes pendingResult;         // that final reply, sent with the first reply due after resultDueMs
  int64_t resultDueMs = 0;
  // How the device acknowledges every upload (9, 10, 21, 22):
  int ackCopies = 1;       // each acknowledgement goes out this many times (a device that floods)
  int holdAckOfBlock = 0;  // above 0: the acknowledgement of that data block waits until this is 0 again
  Bytes heldAcks;          // what waits meanwhile
  // Acknowledgements (code, block) sent with the next reply of any request, though nothing asked
  // for them: a late one of an earlier upload, or a device that restarted and says block 0.
  std::vector<std::pair<uint32_t, int16_t>> unaskedAcks;
  // The upload in progress.
  uint32_t uploadCode = 0;
  int32_t announced = 0;
  Bytes received;
  bool extraAckSent = false;
  int uploadsFinished = 0;
  Bytes lastUpload;             // the bytes of the last finished upload
  uint32_t lastUploadCode = 0;  // and its command code
};

}  // namespace tarvo::sim

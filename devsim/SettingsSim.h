#pragma once
// The network and parameter records, and the test commands received.
#include <cstdint>
#include <string>
#include <vector>

#include "link/Bytes.h"

namespace tarvo::sim {

// A bus counter as it leaves the workshop: addresses, a name, mobile data and Wi-Fi,
// both channels counting with their lines placed.
Bytes seededNetworkRecord();  // 300 bytes
Bytes seededParamRecord();    // 716 bytes

struct SettingsSim {
  Bytes network = seededNetworkRecord();
  // A device of an older firmware leaves request 13 unanswered.
  bool answerNetwork = true;
  Bytes params = seededParamRecord();
  int32_t setResult = 1;  // the result word of replies 12 and 14 (the client does not look at it)
  int networkSets = 0, paramSets = 0;
  // Test commands 29-36, 39, 50 in the order they came; the device answers none of them.
  struct TestCommand {
    uint32_t code;
    Bytes payload;
  };
  std::vector<TestCommand> tests;

  // Another bus: its MAC ("00-1a-2b-3c-4d-5e") and Device ID (at most 31 bytes) in the network
  // record. False, with nothing changed, for a MAC not written so.
  bool setIdentity(const std::string& macText, const std::string& deviceId);
};

}  // namespace tarvo::sim

#pragma once
// Payloads of the system test commands (codes 29-36, 39, 50) and the texts
// that follow the input switches.
#include <array>
#include <cstdint>

#include "link/Bytes.h"

namespace tarvo {

// Codes 29 to 32 for inputs 1 to 4: the switch position, 0 ON, 1 OFF.
uint32_t inputTestCode(int input);
Bytes inputTestPayload(int32_t switchPosition);

// Code 39. Boxes in order Track Frame, Counter, Cost, Disp Value, Disp Image, Remap Image.
// Remap Image goes alone: with it ticked the others are sent clear.
Bytes debugOptionPayload(const std::array<bool, 6>& boxes);

// Code 50: ticked flag, channel (0 for ADDCH1, 1 for ADDCH2), the number as typed.
Bytes passengerCountPayload(bool ticked, int32_t channel, int32_t number);

// The test text of input 1..4: the earthing test when ON (0), the 5~25V test when OFF.
const char* inputTestText(int input, int switchPosition);

}  // namespace tarvo

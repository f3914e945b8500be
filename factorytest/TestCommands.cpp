/*
 * Builds the payload bytes of the factory test commands and picks the text shown for each input
 * test. Nothing is sent from here. Each builder sizes its buffer first and then writes fields at
 * fixed offsets, so the lengths are always 4, 6 and 12 bytes.
 */
#include "factorytest/TestCommands.h"

#include "app/Texts.h"
#include "link/PacketHeader.h"

namespace tarvo {

// Input 3 gives CMD_TEST_29 + 2. The range 1 to 4 is the caller's duty, as nothing here checks it.
uint32_t inputTestCode(int input) { return CMD_TEST_29 + static_cast<uint32_t>(input - 1); }

Bytes inputTestPayload(int32_t switchPosition) {
  Bytes b(4);
  put<int32_t>(b, 0, switchPosition);
  return b;
}

Bytes debugOptionPayload(const std::array<bool, 6>& boxes) {
  Bytes b(6, 0);
  if (boxes[5]) {
    b[5] = 1;
    return b;
  }
  // Reached only with the last box clear, so b[5] keeps its zero: ticking the first and third
  // boxes gives 1 0 1 0 0 0.
  for (size_t i = 0; i < 5; ++i) b[i] = boxes[i] ? 1 : 0;
  return b;
}

Bytes passengerCountPayload(bool ticked, int32_t channel, int32_t number) {
  Bytes b(12);
  put<int32_t>(b, 0, ticked ? 1 : 0);
  put<int32_t>(b, 4, channel);
  put<int32_t>(b, 8, number);
  return b;
}

const char* inputTestText(int input, int switchPosition) {
  // Any position other than 0 counts as the voltage test.
  bool earthing = switchPosition == 0;
  switch (input) {
    case 1:
      return earthing ? pickText("IO1 IN Earthing Test", "IO1输入口接地测试", "IO1 IN Earthing Test")
                      : pickText("IO1 Input 5~25V Test", "IO1输入口接5~25V测试", "IO1 Input 5~25V Test");
    case 2:
      return earthing ? pickText("IO2 IN Earthing Test", "IO2输入口接地测试", "IO2 IN Earthing Test")
                      : pickText("IO2 Input 5~25V Test", "IO2输入口接5~25V测试", "IO2 Input 5~25V Test");
    case 3:
      return earthing ? pickText("IO3 IN Earthing Test", "IO3输入口接地测试", "IO3 IN Earthing Test")
                      : pickText("IO3 Input 5~25V Test", "IO3输入口接5~25V测试", "IO3 Input 5~25V Test");
    default:
      return earthing ? pickText("IO4 IN Earthing Test", "IO4输入口接地测试", "IO4 IN Earthing Test")
                      : pickText("IO4 Input 5~25V Test", "IO4输入口接5~25V测试", "IO4 Input 5~25V Test");
  }
}

}  // namespace tarvo

// Replies of the camera: pictures (11, 24, 25, 51), frame-cycle notices (254),
// camera-parameter uploads (9, 10), background save (8) and parameter status (28).
#include "link/Dispatch.h"

namespace tarvo {

void onPictureBlock(Connection&, const PacketHeader&, ByteView) {}
void onFrameCycle(Connection&, const PacketHeader&, ByteView) {}
void onCameraParamUpload(Connection&, const PacketHeader&, ByteView) {}
void onBackgroundState(Connection&, const PacketHeader&, ByteView) {}
void onCameraParamStatus(Connection&, const PacketHeader&, ByteView) {}

}  // namespace tarvo

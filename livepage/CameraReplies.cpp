// Replies of the camera: pictures (11, 24, 25, 51), frame-cycle notices (254),
// camera-parameter uploads (9, 10), background save (8) and parameter status (28).
#include "link/Dispatch.h"
#include "link/Requests.h"
#include "link/Uploads.h"
#include "livepage/ProcessCtrl.h"

namespace tarvo {

namespace {

// The assembly buffer never grows beyond what one reply may carry.
constexpr int64_t MAX_ASSEMBLY = MAX_REPLY_PAYLOAD;
// A recording's frames larger than this give their buffer back; every other finished picture does.
constexpr size_t KEEP_ASSEMBLY = 256 * 1024;

bool acceptableTotal(int32_t total) { return total >= 0 && total <= MAX_ASSEMBLY; }

bool acceptableSize(int32_t w, int32_t h) { return w > 0 && h > 0 && static_cast<int64_t>(w) * h <= MAX_ASSEMBLY; }

bool isHeadBlock(uint32_t code, const PacketHeader& h, ByteView p) {
  if (h.block != 0) return false;
  if (code == CMD_CHANNEL_PICTURE) return p.size == ImageInfo::SIZE;
  if (code == CMD_AUX_PICTURE_1 || code == CMD_AUX_PICTURE_2) return p.size == 4;
  return true;  // 51: any length
}

size_t roomLeft(const DownloadState& t, const Bytes& buffer) {
  if (t.byteCount < 0 || t.byteCount > t.expectedTotal || static_cast<size_t>(t.byteCount) > buffer.size()) return 0;
  return std::min(static_cast<size_t>(t.expectedTotal - t.byteCount), buffer.size() - static_cast<size_t>(t.byteCount));
}

// Block 0 of a download: keep the head and start counting. A head that cannot be
// honoured leaves no transfer running, so its data blocks are dropped and the page
// keeps its previous pictures. Uploads keep their own state and run on.
void takeHead(Connection& c, uint32_t code, int16_t channel, ByteView p) {
  DownloadState& t = c.download;
  CameraLinkState& cam = c.camera;
  t.reset();
  cam.activeCode = 0;
  int32_t total = 0;
  if (code == CMD_CHANNEL_PICTURE) {
    // w and h size the pictures that follow (24, 25, 51), which check them at their own head;
    // the channel picture itself needs only its total.
    ImageInfo info = ImageInfo::decode(p);
    if (!acceptableTotal(info.total)) return;
    cam.imageInfo = info;
    total = info.total;
  } else if (code == CMD_OVERLAY_FRAME) {
    if (p.size < OverlayHeader::SIZE) return;
    OverlayHeader head = OverlayHeader::decode(p);
    if (head.n > OverlayHeader::MAX_TRACKS || !acceptableTotal(head.total) ||
        !acceptableSize(cam.imageInfo.w, cam.imageInfo.h))
      return;
    cam.overlay[static_cast<size_t>(channel)] = head;
    total = head.total;
  } else {
    total = p.i32(0);
    if (!acceptableTotal(total) || !acceptableSize(cam.imageInfo.w, cam.imageInfo.h)) return;
  }
  if (c.assembly.size() < static_cast<size_t>(total)) c.assembly.resize(static_cast<size_t>(total));
  t.expectedTotal = total;
  t.blockCounter = 0;
  t.byteCount = 0;
  cam.activeCode = code;
  cam.activeChannel = channel;
}

// Hands the finished transfer to the page, which builds and shows the picture.
void deliver(Connection& c, uint32_t code, int channel) {
  const CameraLinkState& cam = c.camera;
  ByteView data(c.assembly.data(), static_cast<size_t>(c.download.byteCount));
  CameraSink& page = c.page.camera();
  switch (code) {
    case CMD_CHANNEL_PICTURE:
      page.onChannelPicture(channel, data, cam.imageInfo);
      break;
    case CMD_AUX_PICTURE_1:
      page.onAuxImage(1, channel, data, cam.imageInfo.w, cam.imageInfo.h);
      break;
    case CMD_AUX_PICTURE_2:
      page.onAuxImage(2, channel, data, cam.imageInfo.w, cam.imageInfo.h);
      break;
    case CMD_OVERLAY_FRAME:
      // Channel 1 shows door 1's counts, channel 2 door 2's.
      page.onOverlayFrame(channel, data, cam.imageInfo.w, cam.imageInfo.h, cam.overlay[static_cast<size_t>(channel)],
                          c.latestDoors.getOn[channel], c.latestDoors.getOff[channel]);
      break;
    default:
      break;
  }
}

}  // namespace

void onPictureBlock(Connection& c, const PacketHeader& h, ByteView p) {
  const uint32_t code = h.code;
  const int16_t channel = h.channel;
  if (channel != 0 && channel != 1) return;
  DownloadState& t = c.download;
  CameraLinkState& cam = c.camera;

  if (isHeadBlock(code, h, p)) {
    takeHead(c, code, channel, p);
    if (cam.activeCode == 0) return;  // refused
  } else {
    if (h.block != static_cast<int16_t>(static_cast<uint16_t>(t.blockCounter))) return;
    // Only the download whose head started the transfer takes data.
    if (cam.activeCode != code || cam.activeChannel != channel) return;
    // Bounded twice: by what the head announced, and by the bytes the buffer really has.
    if (p.size > roomLeft(t, c.assembly)) {
      cam.activeCode = 0;  // more data than announced: the transfer is abandoned
      return;
    }
    if (p.size) std::memcpy(c.assembly.data() + t.byteCount, p.data, p.size);
    t.byteCount += static_cast<int32_t>(p.size);
  }

  const int16_t block = static_cast<int16_t>(static_cast<uint16_t>(t.blockCounter));
  if (t.byteCount == t.expectedTotal) {
    cam.activeCode = 0;
    if (code != CMD_CHANNEL_PICTURE &&
        static_cast<int64_t>(t.expectedTotal) != static_cast<int64_t>(cam.imageInfo.w) * cam.imageInfo.h)
      return;  // not a w x h picture: no end packet, the page keeps its image
    sendTransferEnd(c.slot, code, channel, block);
    if (code == CMD_CHANNEL_PICTURE) requestPicture(c.slot, CMD_AUX_PICTURE_1, channel);
    if (code == CMD_AUX_PICTURE_1) requestPicture(c.slot, CMD_AUX_PICTURE_2, channel);
    deliver(c, code, channel);
    // A channel picture needs a megabyte, the pictures that follow a tenth of it, and the next
    // comes only when asked for: sixteen idle links would otherwise hold 1.6 MB between refreshes.
    // Only a recording, 25 frames a second, keeps its buffer from frame to frame.
    if (code != CMD_OVERLAY_FRAME || c.assembly.size() > KEEP_ASSEMBLY) Bytes().swap(c.assembly);
  } else if (sendBlockAck(c.slot, code, channel, block) != 1) {
    c.dropLink();
    return;
  }
  t.blockCounter = static_cast<int32_t>(static_cast<uint32_t>(t.blockCounter) + 1u);  // endless empty blocks wrap
}

void onFrameCycle(Connection& c, const PacketHeader& h, ByteView) {
  if (c.page.camera().onFrameCycleNotice(h.channel)) requestPicture(c.slot, CMD_OVERLAY_FRAME, h.channel);
}

void onCameraParamUpload(Connection& c, const PacketHeader& h, ByteView p) {
  const int channel = h.code == CMD_CAMERA_PARAM_CH1 ? 0 : 1;
  CameraSink& page = c.page.camera();
  UploadStep step = stepUpload(c, h, p);
  if (step.kind == UploadStep::Finished) {
    // The new parameters show in a fresh picture, asked for before the result is shown.
    if (step.result == 1 && c.slot.connected.load() == 1)
      requestPicture(c.slot, CMD_CHANNEL_PICTURE, static_cast<int16_t>(channel));
    page.onCameraParamUploadResult(channel, step.result);
  } else if (step.kind == UploadStep::FileFailed) {
    page.onCameraParamUploadResult(channel, 0);  // the device got part of the file
  } else if (step.kind == UploadStep::BlockSent) {
    c.page.maintenance().onUploadProgress(static_cast<UploadKind>(h.code), step.ticket, step.bytesSent, step.total);
  }
}

void onBackgroundState(Connection& c, const PacketHeader& h, ByteView p) {
  int32_t position = p.i32(0);
  int32_t countdown = p.i32(4);
  g_processCtrl.curPos = position;
  g_processCtrl.countdown = countdown;
  MaintenanceSink& page = c.page.maintenance();
  if (position == -1) {
    page.pageNotify(1);
    return;
  }
  if (countdown <= 0) page.pageNotify(1);
  if (position == 201) {
    page.pageNotify(0);
    c.page.camera().onBackgroundSaved(h.channel);
    return;
  }
  sendBackgroundSave(c.slot, h.channel, 0);
}

void onCameraParamStatus(Connection& c, const PacketHeader&, ByteView p) {
  c.page.camera().onCameraParamStatus(CameraParamStatus::decode(p));
}

}  // namespace tarvo

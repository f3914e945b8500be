#pragma once
// What the receive thread tells the page about pictures, video and camera parameters.
// Every call comes on the connection's receive thread; the page builds what it
// shows there and hands it to the UI thread itself. Channels are the wire values 0 and 1.
#include <cstdint>

#include "link/Bytes.h"
#include "livepage/CameraRecords.h"

namespace tarvo {

class CameraSink {
 public:
  virtual ~CameraSink() = default;

  // A finished code-11 transfer: two 960 x 576 grey frames and the head that announced them.
  virtual void onChannelPicture(int /*channel*/, ByteView /*frames*/, const ImageInfo& /*info*/) {}
  // A finished code-24 (which = 1) or code-25 (which = 2) transfer of w x h grey samples.
  virtual void onAuxImage(int /*which*/, int /*channel*/, ByteView /*grey*/, int /*w*/, int /*h*/) {}
  // A finished code-51 transfer; getOn / getOff are the counts of the channel's door.
  virtual void onOverlayFrame(int /*channel*/, ByteView /*grey*/, int /*w*/, int /*h*/, const OverlayHeader& /*head*/,
                              int /*getOn*/, int /*getOff*/) {}
  // Reply 254. True: a recording runs and the next overlay frame is to be requested.
  // False: the page closed its writer if one was open.
  virtual bool onFrameCycleNotice(int /*channel*/) { return false; }
  virtual bool isRecording() const { return false; }

  // Final reply of a camera-parameter upload (the device is free for the next upload by then).
  virtual void onCameraParamUploadResult(int /*channel*/, int32_t /*result*/) {}
  // Background save reported position 201.
  virtual void onBackgroundSaved(int /*channel*/) {}
  // Reply 28.
  virtual void onCameraParamStatus(const CameraParamStatus&) {}
};

}  // namespace tarvo

#pragma once
// The camera area of a live page: both channels' group boxes with their buttons,
// the big picture and the four small pictures; it takes the camera replies.
#include <QWidget>
#include <array>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>

#include "link/CameraSink.h"
#include "livepage/CleanPictures.h"
#include "livepage/PageContext.h"
#include "livepage/video/RecordingSession.h"
#include "app/ui/PictureArea.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tarvo {

class CameraPanel : public QWidget, public CameraSink, public CleanPictures {
  Q_OBJECT
 public:
  CameraPanel(PageContext& page, QWidget* parent);
  ~CameraPanel() override;

  // The buttons (UI thread); channel is the wire value, 0 for channel 1.
  void onRefreshImage(int channel);
  void onVideo(int channel);
  void onSaveImage(int channel);
  void onUpdateCameraParam(int channel);

  // The link is down: a running recording is finished and the Video buttons go back to idle.
  void onConnectionEnded();

  // A copy of the channel's stored clean image (704 x 288, bottom-up); empty before the first picture.
  cv::Mat cleanImage(int channel) const override;
  // Copies of the other stored images, for whoever needs to look at them (tests, editor).
  cv::Mat viewImage(int channel) const;
  cv::Mat auxImage(int which, int channel) const;

  QPushButton* refreshButton(int channel) const { return refresh_[static_cast<size_t>(channel)]; }
  QPushButton* videoButton(int channel) const { return video_[static_cast<size_t>(channel)]; }
  QPushButton* saveImageButton(int channel) const { return saveImage_[static_cast<size_t>(channel)]; }
  QPushButton* updateParamButton(int channel) const { return updateParam_[static_cast<size_t>(channel)]; }
  QLabel* paramName(int channel) const { return paramName_[static_cast<size_t>(channel)]; }
  PictureArea* pictureArea() const { return area_; }
  std::string recordingPath() const;         // final name of the file being written; empty when none
  std::string recordingPartialPath() const;  // where its bytes go until it is finished

  // CameraSink (receive thread)
  void onChannelPicture(int channel, ByteView frames, const ImageInfo& info) override;
  void onAuxImage(int which, int channel, ByteView grey, int w, int h) override;
  void onOverlayFrame(int channel, ByteView grey, int w, int h, const OverlayHeader& head, int getOn,
                      int getOff) override;
  bool onFrameCycleNotice(int channel) override;
  bool isRecording() const override;
  void onCameraParamUploadResult(int channel, int32_t result) override;
  void onBackgroundSaved(int channel) override;
  void onCameraParamStatus(const CameraParamStatus& status) override;

 private:
  QGroupBox* buildChannel(int channel);
  void setCaption(QPushButton* b, const std::string& text);
  std::string videoFolder() const;
  // Any thread: the channel's note says where the file is, and a failure puts the Video buttons
  // back to idle and is told.
  void tellRecordingEnded(const RecordingSession::Ended& e);

  PageContext& page_;
  CameraImages images_;
  std::array<cv::Mat, 2> spareFrame_;  // under images_.mutex: the overlay frame shown before, to draw the next into
  PictureArea* area_;
  std::array<QPushButton*, 2> refresh_{}, video_{}, saveImage_{}, updateParam_{};
  std::array<QLabel*, 2> paramName_{};
  std::array<QLabel*, 2> videoNote_{};  // where the channel's last recording went
  RecordingSession recording_;          // of the page's slot
};

}  // namespace tarvo

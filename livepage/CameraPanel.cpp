/*
 * Builds the two channels' button boxes, turns button presses into device requests, and shows and
 * records the pictures that come back. Buttons run on the UI thread, picture replies arrive on the
 * receive thread, and whatever touches widgets from there goes through page_.onUi. Pixels are
 * shared under images_.mutex, the single recorder and its flags under recordMutex_; no method here
 * holds both at once. A recording starts in onVideo, is fed by onOverlayFrame and kept going by
 * onFrameCycleNotice, which also closes the file after a stop.
 */
#include "livepage/CameraPanel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <limits>
#include <opencv2/core.hpp>

#include "app/AccessKeys.h"
#include "app/Operator.h"
#include "app/PlainText.h"
#include "app/Texts.h"
#include "files/FileError.h"
#include "files/ReadFile.h"
#include "platform/Files.h"
#include "link/Requests.h"
#include "livepage/CProgressBar.h"
#include "livepage/PageMaintenance.h"
#include "livepage/PictureBuilder.h"
#include "livepage/ProcessCtrl.h"
#include "livepage/ProgressLine.h"
#include "livepage/video/VideoRecorder.h"

namespace tarvo {

namespace {

QString q(const std::string& s) { return QString::fromUtf8(s.c_str()); }

std::string videoIdleText() { return pickText("El video", "录像", "Video"); }
std::string videoStopText() { return pickText("Para el video", "停止录像", "Stop Video"); }
std::string noParamText() { return pickText("Ninguno", "无", "None"); }

// The length of `frames` at the file's 25 frames a second, exact: each frame is 0.04 s, so two
// decimals say it all ("9", "9.2", "9.44"; a comma in Spanish).
std::string keptSecondsText(int frames) {
  static_assert(100 % VideoRecorder::FPS == 0, "a frame is a whole number of hundredths");
  // Integer arithmetic keeps the result exact. 226 frames give whole 9 and 1 * 4 = 4 hundredths,
  // printed "9.04"; without the two-digit padding it would read "9.4".
  const int whole = frames / VideoRecorder::FPS;
  const int hundredths = (frames % VideoRecorder::FPS) * (100 / VideoRecorder::FPS);
  const char* point = pickText(",", ".", ".");
  if (hundredths == 0) return format("%d", whole);
  if (hundredths % 10 == 0) return format("%d%s%d", whole, point, hundredths / 10);
  return format("%d%s%02d", whole, point, hundredths);
}

// Any channel other than 0 maps to the second code, so callers must pass 0 or 1.
uint32_t paramCode(int channel) { return channel == 0 ? CMD_CAMERA_PARAM_CH1 : CMD_CAMERA_PARAM_CH2; }

}  // namespace

CameraPanel::CameraPanel(PageContext& page, QWidget* parent) : QWidget(parent), page_(page) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  // The picture area is handed images_ itself, so the handlers below change the pixels first and
  // then tell it which picture to redraw.
  area_ = new PictureArea(images_, this);
  area_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  area_->setMinimumSize(area_->sizeHint() / 2);
  root->addWidget(area_, 0);
  auto* groups = new QHBoxLayout;
  groups->addWidget(buildChannel(0));
  groups->addWidget(buildChannel(1));
  root->addLayout(groups);
  root->addStretch(1);  // the buttons stay right under the pictures
}

CameraPanel::~CameraPanel() {
  std::lock_guard<std::mutex> lock(recordMutex_);
  writer_.reset();  // finishes a file still being written; nobody is left to tell of a failure
}

// Makes one channel's box and stores its widgets at index channel, where later handlers find them
// to change captions and notes. Object names count from 1: channel 0 gets "refreshImage1".
QGroupBox* CameraPanel::buildChannel(int channel) {
  auto* box = new QGroupBox(q(channel == 0 ? pickText("Cnala 1", "通道 1", "Channel 1")
                                           : pickText("Canal 2", "通道 2", "Channel 2")),
                            this);
  box->setAccessibleName(box->title());
  QString n = QString::number(channel + 1);
  auto makeButton = [&](const std::string& caption, const char* name, const char* english) {
    auto* b = new QPushButton(box);
    b->setObjectName(QString(name) + n);
    setEnglishCaption(b, english);
    setCaption(b, caption);
    return b;
  };
  size_t c = static_cast<size_t>(channel);
  refresh_[c] = makeButton(pickText("Actualizar imagen", "刷新图像", "Refresh Image"), "refreshImage", "Refresh Image");
  video_[c] = makeButton(videoIdleText(), "video", "Video");
  saveImage_[c] = makeButton(pickText("Salvar imagen", "保存背景图像", "Save Image"), "saveImage", "Save Image");
  updateParam_[c] = makeButton(pickText("Actualizar cam", "更新摄像机参数", "Update Camera Param"), "updateCameraParam",
                               "Update Camera Param");
  auto* label = plainLabel(q(pickText("Cámara para:", "摄像机参数:", "Camera Para:")), box);
  label->setAccessibleName(label->text());
  paramName_[c] = plainLabel(q(noParamText()), box);
  paramName_[c]->setObjectName("cameraParamName" + n);
  paramName_[c]->setAccessibleName("cameraParamName" + n);

  auto* grid = new QGridLayout(box);
  grid->addWidget(refresh_[c], 0, 0);
  grid->addWidget(video_[c], 0, 1);
  grid->addWidget(saveImage_[c], 1, 0);
  grid->addWidget(updateParam_[c], 1, 1);
  auto* line = new QHBoxLayout;
  line->addWidget(label);
  line->addWidget(paramName_[c], 1);
  grid->addLayout(line, 2, 0, 1, 2);
  videoNote_[c] = plainLabel(QString(), box);
  videoNote_[c]->setObjectName("videoNote" + n);
  videoNote_[c]->hide();  // until a recording of the channel has ended
  grid->addWidget(videoNote_[c], 3, 0, 1, 2);

  // The channel is captured by value because the lambda outlives this call; a reference would
  // dangle at the first click.
  connect(refresh_[c], &QPushButton::clicked, this, [this, channel] { onRefreshImage(channel); });
  connect(video_[c], &QPushButton::clicked, this, [this, channel] { onVideo(channel); });
  connect(saveImage_[c], &QPushButton::clicked, this, [this, channel] { onSaveImage(channel); });
  connect(updateParam_[c], &QPushButton::clicked, this, [this, channel] { onUpdateCameraParam(channel); });
  return box;
}

void CameraPanel::setCaption(QPushButton* b, const std::string& text) {
  setKeyedText(b, q(text));  // a new caption keeps the button's access key
}

// The configured folder wins, then the user's movies folder, then the home folder. The result is
// empty if the platform can name neither of the last two.
std::string CameraPanel::videoFolder() const {
  if (!page_.config().videoDir.empty()) return page_.config().videoDir;
  QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (movies.isEmpty()) movies = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  return movies.toStdString();
}

// ---- buttons (UI thread) ----

void CameraPanel::onRefreshImage(int channel) {
  // Without a sender or a live connection the press does nothing. One request renews three
  // pictures: the reply handler asks for the first auxiliary picture when this one is complete,
  // and for the second after that.
  PacketSender* s = page_.sender();
  if (!s || !page_.slotConnected()) return;
  requestPicture(*s, CMD_CHANNEL_PICTURE, static_cast<int16_t>(channel));
}

// Starts or stops the one recording both channels share: recording_ holds no channel, so a press
// on either button while it is set takes the stop branch. A stop only clears the flag and leaves
// the writer to onFrameCycleNotice.
void CameraPanel::onVideo(int channel) {
  PacketSender* s = page_.sender();
  if (!s || !page_.slotConnected()) return;
  QPushButton* pressed = video_[static_cast<size_t>(channel)];
  bool start = false;
  bool opened = false;
  Ended previous;
  std::string folder;
  int openError = 0;
  {
    // The flag is tested and the writer replaced under one lock, so the receive thread never finds
    // recording_ set without the matching writer.
    std::lock_guard<std::mutex> lock(recordMutex_);
    if (!recording_) {
      start = true;
      // A writer still open from the previous recording is finished first.
      previous = finishRecording(std::move(writer_), recordingChannel_);
      // The previous recording has been finished with its own channel by now; recordingChannel_ is
      // overwritten only further down, once the new file is open.
      folder = videoFolder();
      auto w = std::make_unique<VideoRecorder>();
      opened = w->open(folder, theOperator().now());
      // The error is copied out because a recorder that failed to open is destroyed at the end of
      // this block, before the message is built.
      openError = w->error();
      if (opened) {
        writer_ = std::move(w);
        recording_ = true;
        recordingChannel_ = channel;
      }
    } else {
      recording_ = false;  // the writer stays open until the next frame-cycle notice
    }
  }
  // Told with recordMutex_ released and before the new caption is set: a failure of the previous
  // recording puts both captions back to idle, which would otherwise wipe out the stop caption of
  // the new one.
  tellRecordingEnded(previous);
  if (!start) {
    setCaption(pressed, videoIdleText());
    return;
  }
  if (!opened) {
    theOperator().info(withFileError(std::string(pickText("No se pudo crear el archivo de video!", "创建录像文件失败！",
                                                          "Create Video File Failed!")) +
                                         " " + folder,
                                     openError),
                       Modality::System);
    return;
  }
  // This request sets the cycle going; each later frame is asked for when a frame-cycle notice
  // finds recording_ still set. The writer is already in place, so the first frame is not lost.
  requestPicture(*s, CMD_OVERLAY_FRAME, static_cast<int16_t>(channel));
  setCaption(pressed, videoStopText());
}

// Takes ownership, so the recorder is gone on return. A null writer, or one closed without an
// error, gives an empty result that tellRecordingEnded ignores; one already closed by an error, or
// failing to close, gives a failure.
CameraPanel::Ended CameraPanel::finishRecording(std::unique_ptr<VideoRecorder> w, int channel) {
  if (!w) return {};
  if (!w->isOpen()) return w->error() ? failedRecording(*w, channel) : Ended{};
  const int frames = w->framesWritten();
  if (!w->close()) return failedRecording(*w, channel);
  return {std::string(), w->finalPath(), frames, channel};
}

// The path is filled in only if some frames were kept. The operator then gets both the saved note
// and the failure message; with nothing kept, the message alone.
CameraPanel::Ended CameraPanel::failedRecording(const VideoRecorder& w, int channel) {
  Ended e{failureText(w), std::string(), w.keptFrames(), channel};
  if (w.keptFrames() > 0) e.path = w.finalPath();
  return e;
}

std::string CameraPanel::failureText(const VideoRecorder& w) {
  std::string name;
  const std::string folder = platform::folderOf(w.finalPath(), name);
  if (w.keptFrames() > 0) {
    // The frames that made it stay in the file under its name: the operator learns how long and where.
    return format(pickText("La grabación de video se detuvo en %s: %s; se conservan %s s en %s",
                           "录像在 %s 停止：%s；%s 秒已保存在 %s",
                           "Video recording stopped in %s: %s; %s s kept in %s"),
                  folder.c_str(), fileErrorText(w.error()).c_str(), keptSecondsText(w.keptFrames()).c_str(),
                  name.c_str());
  }
  return withFileError(format(pickText("Error al grabar el video en %s", "录像写入 %s 失败",
                                       "Video recording failed in %s"),
                              folder.c_str()),
                       w.error());
}

// Path and failure are independent: a path updates the channel's note, a failure resets the
// captions and opens a message, and an empty result does nothing. Call it without recordMutex_,
// which the UI thread takes in onVideo.
void CameraPanel::tellRecordingEnded(const Ended& e) {
  if (!e.path.empty() && (e.channel == 0 || e.channel == 1)) {
    const std::string name = fileNameOf(e.path);
    const std::string text = format(pickText("Guardado: %s (%s s)", "已保存：%s（%s 秒）", "Saved: %s (%s s)"),
                                    name.c_str(), keptSecondsText(e.frames).c_str());
    // The lambda borrows e and text by reference, so it must have run by the time onUi returns.
    page_.onUi([this, &e, &text] {
      QLabel* note = videoNote_[static_cast<size_t>(e.channel)];
      note->setText(q(text));
      note->setToolTip(plainToolTip(q(e.path)));
      note->setAccessibleName(note->text());
      note->setAccessibleDescription(q(e.path));
      note->show();
    });
  }
  if (e.failure.empty()) return;
  const std::string& text = e.failure;
  page_.onUi([this, &text] {
    // Both buttons go back to idle since the shared recording is over. After a normal stop this is
    // not needed, as onVideo has already changed the caption.
    for (QPushButton* b : video_) setCaption(b, videoIdleText());
    theOperator().info(text, Modality::System);
  });
}

void CameraPanel::onSaveImage(int channel) {
  PacketSender* s = page_.sender();
  if (!s || !page_.slotConnected()) return;
  // The 1 goes with the operator's request; while the work runs, the reply handler sends the same
  // command with 0 to keep it going, and copies the device's position and countdown into
  // g_processCtrl.
  sendBackgroundSave(*s, static_cast<int16_t>(channel), 1);
  g_processCtrl.set(0, 200, 0, 50);
  ProgressNote n;
  n.owner = &page_;
  n.work = ProgressWork::SavingBackground;
  // The progress note numbers channels from 1, so channel 0 is noted as 1.
  n.channel = channel + 1;
  noteProgress(n);
  openProgressWindow(&page_);
}

void CameraPanel::onUpdateCameraParam(int channel) {
  // One upload per device: told before a file is chosen for nothing.
  if (refuseWhileUploading(page_.uploadGate())) return;
  std::optional<std::string> path = theOperator().openFile("ALL File(*.*)|*.*||", "");
  if (!path) return;
  // Sender, gate and connection are looked up after the file dialog, because the link can go down
  // while it stands open.
  PacketSender* s = page_.sender();
  UploadGate* gate = page_.uploadGate();
  if (!s || !gate || !page_.slotConnected()) {
    theOperator().info(pickText("Por favor conecte el dispositivo primero", "请先连接设备",
                                "Please Connect Device First"),
                       Modality::System);
    return;
  }
  auto openFailed = [channel] {
    theOperator().info(channel == 0 ? pickText("No se pudo cargar el archivo!", "打开文件失败！", "Open File Failed!")
                                    : pickText("No se pudo cargar el archivo!", "打开文件失败", "Open File Failed"),
                       Modality::System);
  };
  // Opened, not read: the receive thread reads each block as it sends it.
  std::shared_ptr<const UploadSource> data = openUploadFile(*path);
  if (!data) return openFailed();
  // Read here because data is moved into the claim below and is null afterwards. The 64-bit type
  // lets a file of 2147483648 bytes be recognised as one too long instead of wrapping to a
  // negative length.
  int64_t size = data->size();
  // The announce carries a signed 32-bit length; a file beyond it cannot be sent.
  if (size > std::numeric_limits<int32_t>::max()) return openFailed();
  // Held by the device's claim from here until the final reply of this upload.
  uint64_t ticket =
      gate->claim(channel == 0 ? UploadKind::CameraParamCh1 : UploadKind::CameraParamCh2, std::move(data));
  // Zero means the claim was refused. The check at the top may be out of date, since another
  // upload can start while the file dialog is open.
  if (ticket == 0) {
    refuseWhileUploading(gate);
    return;
  }
  // The claim comes before the announce because the device's answer is handled on the receive
  // thread, which then needs the file. A failed send is reported to the gate under this ticket.
  if (sendUploadAnnounce(*s, paramCode(channel), static_cast<int32_t>(size)) != 1) gate->notAnnounced(ticket);
  page_.watchUpload(ticket);
}

void CameraPanel::onConnectionEnded() {
  bool wasRecording;
  std::unique_ptr<VideoRecorder> w;
  int channel;
  {
    std::lock_guard<std::mutex> lock(recordMutex_);
    // The writer counts too: after a stop press recording_ is already false, but the file stays
    // open until a notice that can no longer come.
    wasRecording = recording_ || writer_;
    recording_ = false;
    w = std::move(writer_);  // no frame-cycle notice will come on this link: finish the file now
    channel = recordingChannel_;
  }
  if (!wasRecording) return;
  // Closed outside the lock on the moved-out writer, so a slow disk does not hold up others
  // waiting for recordMutex_.
  Ended ended = finishRecording(std::move(w), channel);
  page_.onUi([this] {
    for (QPushButton* b : video_) setCaption(b, videoIdleText());
  });
  tellRecordingEnded(ended);
}

// ---- images ----

cv::Mat CameraPanel::cleanImage(int channel) const {
  if (channel != 0 && channel != 1) return cv::Mat();
  // The receive thread rebuilds these pixels in place, so reading without the lock could give half
  // of one picture and half of the next.
  std::lock_guard<std::mutex> lock(images_.mutex);
  return images_.view[static_cast<size_t>(channel)].cleanImage();
}

cv::Mat CameraPanel::viewImage(int channel) const {
  if (channel != 0 && channel != 1) return cv::Mat();
  std::lock_guard<std::mutex> lock(images_.mutex);
  return images_.view[static_cast<size_t>(channel)].viewImage();
}

cv::Mat CameraPanel::auxImage(int which, int channel) const {
  if (channel != 0 && channel != 1) return cv::Mat();
  std::lock_guard<std::mutex> lock(images_.mutex);
  // Any value of which other than 1 reads the second set. While frames are being recorded, that
  // set holds the latest overlay frame.
  const auto& set = which == 1 ? images_.auxImage1 : images_.auxImage2;
  return storedImage(set[static_cast<size_t>(channel)]);
}

// Not empty for as long as a writer exists, which includes the time between a stop press and the
// closing of the file, when isRecording already returns false.
std::string CameraPanel::recordingPath() const {
  std::lock_guard<std::mutex> lock(recordMutex_);
  return writer_ ? writer_->finalPath() : std::string();
}

std::string CameraPanel::recordingPartialPath() const {
  std::lock_guard<std::mutex> lock(recordMutex_);
  return writer_ ? writer_->partialPath() : std::string();
}

// ---- receive thread ----

void CameraPanel::onChannelPicture(int channel, ByteView frames, const ImageInfo& info) {
  if (channel != 0 && channel != 1) return;
  {
    // Built in place (a fraction of a millisecond): the page's pixels are reused, nothing is allocated.
    std::lock_guard<std::mutex> lock(images_.mutex);
    buildChannelPicture(frames, info.line1Y, info.line2Y, images_.view[static_cast<size_t>(channel)]);
  }
  area_->viewChanged(channel);
}

void CameraPanel::onAuxImage(int which, int channel, ByteView grey, int w, int h) {
  if ((channel != 0 && channel != 1) || (which != 1 && which != 2) || w <= 0 || h <= 0) return;
  {
    std::lock_guard<std::mutex> lock(images_.mutex);
    auto& set = which == 1 ? images_.auxImage1 : images_.auxImage2;
    buildAuxImage(grey, w, h, set[static_cast<size_t>(channel)]);
  }
  // Small pictures are numbered by channel, then by kind: channel 0 has 0 and 1, channel 1 has 2
  // and 3. Channel 1 with which 2 gives 2 * 1 + 1 = 3.
  area_->smallChanged(2 * channel + (which - 1));
}

void CameraPanel::onOverlayFrame(int channel, ByteView grey, int w, int h, const OverlayHeader& head, int getOn,
                                 int getOff) {
  if (channel != 0 && channel != 1) return;
  const size_t c = static_cast<size_t>(channel);
  // Drawn into the pixels of the frame shown before the last one: 25 frames a second allocate nothing.
  cv::Mat frame;
  {
    std::lock_guard<std::mutex> lock(images_.mutex);
    // Swapping cv::Mat headers moves no pixels. The spare slot is left empty, so drawing can go on
    // outside the lock with this thread as the sole user of the buffer.
    std::swap(frame, spareFrame_[c]);
  }
  drawOverlayFrame(grey, w, h, head, getOn, getOff, frame, 4);  // painted and compressed as it is
  if (frame.empty()) return;
  std::unique_ptr<VideoRecorder> failed;
  int recorded = -1;
  {
    std::lock_guard<std::mutex> lock(recordMutex_);
    recorded = recordingChannel_;
    // A write that fails while the file stays open costs just that frame. Frames arriving after a
    // stop press are still written, because the test is on the writer and not on recording_.
    if (writer_ && !writer_->write(frame) && !writer_->isOpen()) {
      // The file could not take the frame: the recording ends here, and the cycle with it.
      recording_ = false;
      failed = std::move(writer_);
    }
  }
  {
    std::lock_guard<std::mutex> lock(images_.mutex);
    // The new frame becomes the shown one, and the one it replaces goes to the spare slot for the
    // next call to draw into.
    std::swap(images_.auxImage2[c], frame);
    std::swap(spareFrame_[c], frame);
  }
  area_->smallChanged(2 * channel + 1);
  if (failed) tellRecordingEnded(failedRecording(*failed, recorded));
}

// True makes the reply handler request the next frame; false ends the cycle because nothing more
// is asked for. A notice that finds no writer, as after a failed write, passes through
// finishRecording without effect.
bool CameraPanel::onFrameCycleNotice(int) {
  std::unique_ptr<VideoRecorder> w;
  int channel;
  {
    std::lock_guard<std::mutex> lock(recordMutex_);
    if (recording_) return true;
    w = std::move(writer_);
    channel = recordingChannel_;
  }
  tellRecordingEnded(finishRecording(std::move(w), channel));  // closing finishes the file
  return false;
}

bool CameraPanel::isRecording() const {
  std::lock_guard<std::mutex> lock(recordMutex_);
  return recording_;
}

// Only a result of 1 is a success. The reply handler also passes 0 when the file could not be read
// to its end, so a failure need not come from the device.
void CameraPanel::onCameraParamUploadResult(int channel, int32_t result) {
  if (channel != 0 && channel != 1) return;
  std::string text;
  if (channel == 0)
    text = result == 1 ? pickText("Actializacion CH1 Parametros de Camara Exitoso", "更新通道1摄像机参数完成",
                                  "Update CH1 Camera Parameter Success")
                       : pickText("Actializacion CH1 Parametros de Camara sin Sin exito", "更新通道1摄像机参数失败",
                                  "Update CH1 Camera Parameter Failed");
  else
    text = result == 1 ? pickText("Actializacion CH2 Parametros de Camara Exitoso", "更新通道2摄像机参数完成",
                                  "Update CH2 Camera Parameter Success")
                       : pickText("Actializacion CH2 Parametros de Camara sin Sin exito", "更新通道2摄像机参数失败",
                                  "Update CH2 Camera Parameter Failed");
  page_.onUi([&] { theOperator().info(text, Modality::System); });
}

void CameraPanel::onBackgroundSaved(int channel) {
  // The channel comes straight from the packet header; values other than 0 and 1 are ignored.
  if (channel == 0) {
    std::string text = pickText("Actualizacion CH1 Exitosa", "更新通道1背景成功", "Update CH1 Background Success");
    page_.onUi([&] { theOperator().info(text, Modality::System); });
  } else if (channel == 1) {
    std::string text = pickText("Actializacion CH2 Exitosa", "更新通道2背景成功", "Update CH2 Background Success");
    page_.onUi([&] { theOperator().info(text, Modality::Window); });
  }
}

void CameraPanel::onCameraParamStatus(const CameraParamStatus& status) {
  std::array<std::string, 2> texts;
  // A missing name shows the word for none, while a name that is present but empty shows as an
  // empty label.
  for (size_t c = 0; c < 2; ++c) texts[c] = status.names[c] ? *status.names[c] : noParamText();
  page_.onUi([&] {
    for (size_t c = 0; c < 2; ++c)
      if (paramName_[c]->text() != q(texts[c])) paramName_[c]->setText(q(texts[c]));
  });
}

}  // namespace tarvo

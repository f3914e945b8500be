// The camera panel: captions in the three languages, recording with its captions and
// file, camera-parameter upload presses and results, background save, parameter names,
// and the pictures it paints.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <array>
#include <csignal>
#include <sys/resource.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../support/LanguageGuard.h"
#include "../support/QtTestMain.h"
#include "../support/ScriptedOperator.h"
#include "app/Texts.h"
#include "app/ui/CProgressBar.h"
#include "livepage/ui/CameraPanel.h"
#include "livepage/PictureBuilder.h"
#include "livepage/ProcessCtrl.h"

using namespace tarvo;
using namespace tarvo::testing;
namespace fs = std::filesystem;

namespace {

// One packet as the panel sent it, with the header fields the tests compare. The payload is an
// owned copy, so it can still be checked after the caller's buffer behind the view is gone.
struct Packet {
  uint32_t code;
  int16_t channel, block;
  uint32_t requestMark, endMark;
  Bytes payload;
};

// Stands in for the connection: it stores packets in the order they were sent and reports 1 for
// each, so the panel sees no send failure from it. The length of `sent` also shows when a press
// sent nothing.
struct Sender : PacketSender {
  std::vector<Packet> sent;
  int sendPacket(PacketHeader h, ByteView p) override {
    sent.push_back({h.code, h.channel, h.block, h.requestMark, h.endMark, Bytes(p.data, p.data + p.size)});
    return 1;
  }
};

struct Page : PageContext {
  Sender sender_;
  bool connected = true;
  AppConfig cfg;
  UploadGate gate;
  uint64_t link = gate.linkOpened();
  std::vector<uint64_t> watched;
  UploadGate* uploadGate() override { return &gate; }
  void watchUpload(uint64_t ticket) override { watched.push_back(ticket); }
  int slotIndex() const override { return 0; }
  bool slotConnected() const override { return connected; }
  PacketSender* sender() override { return &sender_; }
  void onUi(const std::function<void()>& fn) override { fn(); }
  QWidget* widget() override { return nullptr; }
  const AppConfig& config() const override { return cfg; }
};

std::string text(QPushButton* b) { return b->text().toStdString(); }

int probeFrames(const fs::path& file) {
  std::string cmd =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
      "-of default=noprint_wrappers=1:nokey=1 '" +
      file.string() + "' 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  int n = -1;
  if (p && std::fscanf(p, "%d", &n) != 1) n = -1;
  if (p) ::pclose(p);
  return n;
}

struct Panel : ::testing::Test {
  tarvo::testing::LanguageGuard language;  // restores the language after TearDown
  ScriptedOperator op;
  Page page;
  fs::path dir;
  std::unique_ptr<CameraPanel> panel;

  void SetUp() override {
    app();
    // The tests compare English captions and messages, which belong to id 2. It must be set before
    // the panel is built below.
    setLanguageId(2);
    setOperator(&op);
    dir = fs::temp_directory_path() / ("tarvo-panel-" + std::to_string(::getpid())) /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears leftovers of an earlier run that had the same process id. The video folder is
    // deliberately not created: one test checks that it stays absent until something is recorded.
    fs::remove_all(dir);
    page.cfg.videoDir = (dir / "videos").string();
    panel = std::make_unique<CameraPanel>(page, nullptr);
  }
  void TearDown() override {
    // The panel goes first, while the operator and the directory that it may still use are in
    // place.
    panel.reset();
    setOperator(nullptr);
    fs::remove_all(dir.parent_path());
  }
  // The final name of a recording, with its date and time parts unpadded. It is a constant, so it
  // matches only while the recording is given that fixed time.
  fs::path video() const { return dir / "videos" / "Video-2026-3-5-7-8-9.avi"; }
  // Feeds the same grey 352 x 288 picture `times` times; `total` is its 101376 pixels. During a
  // recording of that channel each call adds one frame to the file, which is what the frame counts
  // below rely on.
  void overlay(int channel, int times) {
    Bytes grey(352 * 288, 90);
    OverlayHeader h;
    h.total = 352 * 288;
    for (int i = 0; i < times; ++i) panel->onOverlayFrame(channel, grey, 352, 288, h, 1, 2);
  }
};

struct LanguageRow {
  int language;
  const char* ch1;
  const char* ch2;
  const char* refresh;
  const char* video;
  const char* save;
  const char* update;
  const char* paraLabel;
  const char* none;
};

TEST(PanelTexts, CaptionsInEachLanguage) {
  const tarvo::testing::LanguageGuard language;
  app();
  const LanguageRow rows[] = {
      {0, "Cnala 1", "Canal 2", "Actualizar imagen", "El video", "Salvar imagen", "Actualizar cam",
       "Cámara para:", "Ninguno"},
      {1, "通道 1", "通道 2", "刷新图像", "录像", "保存背景图像", "更新摄像机参数", "摄像机参数:", "无"},
      {2, "Channel 1", "Channel 2", "Refresh Image", "Video", "Save Image", "Update Camera Param",
       "Camera Para:", "None"},
      {7, "通道 1", "通道 2", "刷新图像", "录像", "保存背景图像", "更新摄像机参数", "摄像机参数:", "无"},
  };
  for (const LanguageRow& r : rows) {
    SCOPED_TRACE(r.language);
    setLanguageId(r.language);
    Page page;
    CameraPanel panel(page, nullptr);
    auto boxes = panel.findChildren<QGroupBox*>();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->title().toStdString(), r.ch1);
    EXPECT_EQ(boxes[1]->title().toStdString(), r.ch2);
    for (int c = 0; c < 2; ++c) {
      for (auto [b, t] : {std::pair{panel.refreshButton(c), r.refresh},
                          {panel.videoButton(c), r.video},
                          {panel.saveImageButton(c), r.save},
                          {panel.updateParamButton(c), r.update}}) {
        EXPECT_EQ(text(b), t);
        EXPECT_EQ(b->accessibleName().toStdString(), t);
        EXPECT_EQ(b->parent(), boxes[c]);
      }
      EXPECT_EQ(panel.paramName(c)->text().toStdString(), r.none);
    }
    EXPECT_NE(findNamed<QLabel>(&panel, QString::fromUtf8(r.paraLabel)), nullptr);
  }
}

TEST_F(Panel, OtherChannelsButtonStopsTheRecordingAndOnlyItsCaptionChanges) {
  panel->onVideo(0);
  ASSERT_EQ(page.sender_.sent.size(), 1u);
  EXPECT_EQ(page.sender_.sent[0].code, CMD_OVERLAY_FRAME);
  EXPECT_EQ(page.sender_.sent[0].channel, 0);
  EXPECT_EQ(page.sender_.sent[0].requestMark, 0x0A0Au);
  EXPECT_EQ(text(panel->videoButton(0)), "Stop Video");
  EXPECT_EQ(panel->videoButton(0)->accessibleName(), "Stop Video");
  EXPECT_TRUE(panel->isRecording());
  EXPECT_EQ(panel->recordingPath(), video().string());
  overlay(0, 3);

  panel->onVideo(1);  // channel 2's button
  EXPECT_FALSE(panel->isRecording());
  EXPECT_EQ(text(panel->videoButton(1)), "Video");
  EXPECT_EQ(text(panel->videoButton(0)), "Stop Video");
  EXPECT_EQ(page.sender_.sent.size(), 1u);
  // The writer stays open until the next frame-cycle notice; frames still go in.
  EXPECT_FALSE(fs::exists(video()));
  overlay(0, 1);
  EXPECT_FALSE(panel->onFrameCycleNotice(0));
  EXPECT_TRUE(fs::exists(video()));
  EXPECT_EQ(panel->recordingPath(), "");
  EXPECT_EQ(probeFrames(video()), 4);
  // The channel says where its file went: the name and length shown, the whole path in the tooltip.
  QLabel* note = panel->findChild<QLabel*>("videoNote1");
  ASSERT_NE(note, nullptr);
  EXPECT_FALSE(note->isHidden());
  EXPECT_EQ(note->text().toStdString(), "Saved: Video-2026-3-5-7-8-9.avi (0.16 s)");
  EXPECT_EQ(note->accessibleDescription().toStdString(), video().string());
  EXPECT_NE(note->toolTip().indexOf(QString::fromStdString(video().string())), -1);
  EXPECT_TRUE(panel->findChild<QLabel*>("videoNote2")->isHidden());

  // Channel 1's button, still reading "Stop Video", starts a new recording.
  panel->onVideo(0);
  EXPECT_TRUE(panel->isRecording());
  EXPECT_EQ(text(panel->videoButton(0)), "Stop Video");
  EXPECT_EQ(page.sender_.sent.size(), 2u);
  EXPECT_TRUE(panel->onFrameCycleNotice(1));
}

TEST_F(Panel, NoticeWithNothingRecordingChangesNothing) {
  EXPECT_FALSE(panel->onFrameCycleNotice(0));
  EXPECT_FALSE(panel->isRecording());
  EXPECT_EQ(text(panel->videoButton(0)), "Video");
  EXPECT_FALSE(fs::exists(dir / "videos"));
  EXPECT_TRUE(page.sender_.sent.empty());
}

// These three presses are ignored silently. The camera-parameter press differs: it tells the
// operator to connect first.
TEST_F(Panel, ButtonsDoNothingWhileDisconnected) {
  page.connected = false;
  panel->onVideo(0);
  panel->onRefreshImage(1);
  panel->onSaveImage(0);
  EXPECT_TRUE(page.sender_.sent.empty());
  EXPECT_FALSE(panel->isRecording());
  EXPECT_EQ(text(panel->videoButton(0)), "Video");
  EXPECT_FALSE(progressWindowOpen());
  EXPECT_TRUE(op.shown.empty());
}

TEST_F(Panel, RefreshAsksForTheChannelPicture) {
  panel->onRefreshImage(1);
  ASSERT_EQ(page.sender_.sent.size(), 1u);
  EXPECT_EQ(page.sender_.sent[0].code, CMD_CHANNEL_PICTURE);
  EXPECT_EQ(page.sender_.sent[0].channel, 1);
  EXPECT_EQ(page.sender_.sent[0].requestMark, 0x0A0Au);
}

TEST_F(Panel, ConnectionEndFinishesTheRecording) {
  panel->onVideo(1);
  overlay(1, 2);
  panel->onConnectionEnded();
  EXPECT_FALSE(panel->isRecording());
  EXPECT_EQ(text(panel->videoButton(1)), "Video");
  EXPECT_EQ(probeFrames(video()), 2);
  EXPECT_EQ(panel->findChild<QLabel*>("videoNote2")->accessibleDescription().toStdString(), video().string());
  EXPECT_TRUE(panel->findChild<QLabel*>("videoNote1")->isHidden());
}

TEST_F(Panel, UnwritableVideoFolderIsReported) {
  fs::create_directories(dir);
  // A plain file stands where a folder is needed, so creating the video folder fails even for a
  // user whom permission bits would not stop.
  std::ofstream(dir / "file") << "x";
  page.cfg.videoDir = (dir / "file" / "videos").string();
  panel->onVideo(0);
  EXPECT_FALSE(panel->isRecording());
  EXPECT_TRUE(page.sender_.sent.empty());
  EXPECT_EQ(text(panel->videoButton(0)), "Video");
  ASSERT_EQ(op.shown.size(), 1u);
  // The reason and the folder it concerns come after the message.
  EXPECT_EQ(op.shown[0].text, "Create Video File Failed! " + page.cfg.videoDir + " (the folder does not exist)");
}

// Files of this process may not grow past `limit` bytes while it lives; a write beyond fails
// with EFBIG (SIGXFSZ ignored), as on a disk that has filled up.
struct FileSizeLimit {
  rlimit old{};
  // SIGXFSZ would end the process by default; ignoring it turns the oversized write into an
  // ordinary error that the recorder can report.
  explicit FileSizeLimit(rlim_t limit) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Lowers the soft limit alone. An unprivileged process cannot raise a lowered hard limit
    // again, and the destructor has to restore the old values.
    rlimit l{limit, old.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};

// The disk fills up while frames go in, or when only the finishing of the file is left: the
// recording ends, both buttons read "Video", and the operator is told why in the page's language
// and how much was kept where: the whole frames at 25 a second, left a readable file under the
// recording's name. A recording without a whole frame leaves no file at either name.
TEST_F(Panel, FullDiskEndsTheRecordingKeepsItsFramesAndTellsWhy) {
  struct Row {
    int language;
    int frames;  // written before the disk is full
    bool atClose;
    const char* format;  // %s: the folder
    const char* idle;
  } rows[] = {
      {2, 2, false,
       "Video recording stopped in %s: the file is larger than allowed; 0.08 s kept in Video-2026-3-5-7-8-9.avi",
       "Video"},
      {0, 236, false,
       "La grabación de video se detuvo en %s: el archivo supera el tamaño permitido; se conservan 9,44 s en "
       "Video-2026-3-5-7-8-9.avi",
       "El video"},
      {1, 2, true, "录像在 %s 停止：文件超过允许的大小；0.08 秒已保存在 Video-2026-3-5-7-8-9.avi", "录像"},
      {2, 225, true,
       "Video recording stopped in %s: the file is larger than allowed; 9 s kept in Video-2026-3-5-7-8-9.avi", "Video"},
      {2, 30, false,
       "Video recording stopped in %s: the file is larger than allowed; 1.2 s kept in Video-2026-3-5-7-8-9.avi",
       "Video"},
      {2, 0, false, "Video recording failed in %s (the file is larger than allowed)", "Video"},
      {0, 0, false, "Error al grabar el video en %s (el archivo supera el tamaño permitido)", "El video"},
      {1, 0, true, "录像写入 %s 失败（文件超过允许的大小）", "录像"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format);
    setLanguageId(r.language);
    op.shown.clear();
    fs::remove_all(dir);
    panel->onVideo(0);
    ASSERT_TRUE(panel->isRecording());
    overlay(0, r.frames);
    fs::path partial = panel->recordingPartialPath();
    ASSERT_TRUE(fs::exists(partial));
    {
      FileSizeLimit limit(fs::file_size(partial) + (r.atClose ? 0 : 100));
      if (r.atClose) {
        panel->onVideo(1);
        EXPECT_FALSE(panel->onFrameCycleNotice(0));
      } else {
        overlay(0, 1);
        EXPECT_FALSE(panel->onFrameCycleNotice(0));  // the cycle ends with the recording
      }
    }
    EXPECT_FALSE(panel->isRecording());
    EXPECT_EQ(panel->recordingPath(), "");
    ASSERT_EQ(op.shown.size(), 1u);
    char want[512];
    std::snprintf(want, sizeof want, r.format, (dir / "videos").c_str());
    EXPECT_EQ(op.shown[0].text, want);
    EXPECT_EQ(op.shown[0].modality, Modality::System);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(text(panel->videoButton(c)), r.idle);
    std::vector<fs::path> left(fs::directory_iterator(dir / "videos"), fs::directory_iterator{});
    if (r.frames > 0) {
      ASSERT_EQ(left, std::vector<fs::path>{video()}) << "the kept recording alone, no partial";
      EXPECT_EQ(probeFrames(video()), r.frames);
      EXPECT_EQ(panel->findChild<QLabel*>("videoNote1")->accessibleDescription().toStdString(), video().string());
    } else {
      EXPECT_TRUE(left.empty()) << "neither the final nor the partial file";
    }
  }
}

// With no file queued, the scripted dialog acts as cancelled: it was opened, as its recorded
// filter shows, but no message follows.
TEST_F(Panel, CameraParamPressCancelledNotConnectedOrUnreadable) {
  panel->onUpdateCameraParam(0);  // cancelled
  EXPECT_TRUE(op.shown.empty());
  ASSERT_EQ(op.fileFilters.size(), 1u);
  EXPECT_EQ(op.fileFilters[0], "ALL File(*.*)|*.*||");

  // The connection is checked before the file is opened: this path does not exist either, yet the
  // message is about the connection.
  page.connected = false;
  op.files.push_back("/nonexistent");
  panel->onUpdateCameraParam(0);
  page.connected = true;
  op.files.push_back((dir / "missing.bin").string());
  panel->onUpdateCameraParam(0);
  op.files.push_back((dir / "missing.bin").string());
  panel->onUpdateCameraParam(1);
  ASSERT_EQ(op.shown.size(), 3u);
  EXPECT_EQ(op.shown[0].text, "Please Connect Device First");
  // The two channels word the same failure differently, with an exclamation mark for channel 1 and
  // without for channel 2. The exact texts are compared.
  EXPECT_EQ(op.shown[1].text, "Open File Failed!");
  EXPECT_EQ(op.shown[2].text, "Open File Failed");
  for (auto& s : op.shown) EXPECT_EQ(s.modality, Modality::System);
  EXPECT_TRUE(page.sender_.sent.empty());
}

TEST_F(Panel, CameraParamFileIsHeldAnnouncedAndReleasedByItsResult) {
  fs::create_directories(dir);
  Bytes content(3000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 13);
  std::ofstream(dir / "cam.bin", std::ios::binary).write(reinterpret_cast<const char*>(content.data()), 3000);
  op.files.push_back((dir / "cam.bin").string());
  panel->onUpdateCameraParam(1);
  ASSERT_EQ(page.sender_.sent.size(), 1u);
  const Packet& a = page.sender_.sent[0];
  EXPECT_EQ(a.code, CMD_CAMERA_PARAM_CH2);
  EXPECT_EQ(a.channel, 0);
  EXPECT_EQ(a.block, 0);
  EXPECT_EQ(a.payload, (Bytes{0xB8, 0x0B, 0, 0}));  // 3000
  // The device is claimed for the file, the page watches the upload, and the link gets the file
  // on the announce's acknowledgement.
  uint64_t ticket = page.gate.current();
  ASSERT_NE(ticket, 0u);
  EXPECT_EQ(page.watched, std::vector<uint64_t>{ticket});
  EXPECT_FALSE(page.gate.start(UploadKind::CameraParamCh1, page.link).file);
  auto held = page.gate.start(UploadKind::CameraParamCh2, page.link);
  EXPECT_EQ(held.ticket, ticket);
  ASSERT_NE(held.file, nullptr);
  ASSERT_EQ(held.file->size(), 3000);
  Bytes read(3000);
  ASSERT_TRUE(held.file->read(0, read.data(), read.size()));
  EXPECT_EQ(read, content);

  panel->onCameraParamUploadResult(1, 0);
  panel->onCameraParamUploadResult(1, 1);
  panel->onCameraParamUploadResult(0, 7);
  ASSERT_EQ(op.shown.size(), 3u);
  EXPECT_EQ(op.shown[0].text, "Update CH2 Camera Parameter Failed");
  EXPECT_EQ(op.shown[1].text, "Update CH2 Camera Parameter Success");
  EXPECT_EQ(op.shown[2].text, "Update CH1 Camera Parameter Failed");
  for (auto& s : op.shown) EXPECT_EQ(s.modality, Modality::System);
}

TEST_F(Panel, CameraParamPressWhileAnUploadRunsIsRefusedBeforeTheDialog) {
  struct Row {
    UploadKind running;
    int32_t sent;  // of 1000 bytes
    int channel;
    const char* text;
  } rows[] = {
      {UploadKind::System, 410, 0, "An update is already running on this device: system image, 41 %."},
      {UploadKind::Script, 0, 1, "An update is already running on this device: script, 0 %."},
      {UploadKind::CameraParamCh1, 999, 0,
       "An update is already running on this device: camera parameters of channel 1, 99 %."},
      {UploadKind::CameraParamCh2, 1000, 0,
       "An update is already running on this device: camera parameters of channel 2, 100 %."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    uint64_t ticket = page.gate.claim(r.running, memoryUpload(Bytes(1000, 1)));
    ASSERT_NE(ticket, 0u);
    page.gate.progress(ticket, r.sent, r.sent == 1000);
    op.shown.clear();
    op.fileFilters.clear();
    op.files.push_back((dir / "never-opened.bin").string());
    panel->onUpdateCameraParam(r.channel);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].text, r.text);
    EXPECT_EQ(op.shown[0].modality, Modality::System);
    EXPECT_TRUE(op.fileFilters.empty());  // no dialog
    EXPECT_TRUE(page.sender_.sent.empty());
    EXPECT_EQ(page.gate.current(), ticket);  // the running upload keeps the device
    EXPECT_TRUE(page.watched.empty());
    op.files.clear();
    page.gate.release(ticket);
  }
}

TEST_F(Panel, EmptyCameraParamFileAnnouncesZero) {
  fs::create_directories(dir);
  std::ofstream(dir / "empty.bin").close();
  op.files.push_back((dir / "empty.bin").string());
  panel->onUpdateCameraParam(0);
  ASSERT_EQ(page.sender_.sent.size(), 1u);
  EXPECT_EQ(page.sender_.sent[0].code, CMD_CAMERA_PARAM_CH1);
  EXPECT_EQ(page.sender_.sent[0].payload, (Bytes{0, 0, 0, 0}));
  auto held = page.gate.start(UploadKind::CameraParamCh1, page.link);
  ASSERT_NE(held.file, nullptr);
  EXPECT_EQ(held.file->size(), 0);
}

TEST_F(Panel, SaveImageStartsTheSaveAndOpensTheProgressWindow) {
  g_processCtrl.reset();
  panel->onSaveImage(1);
  ASSERT_EQ(page.sender_.sent.size(), 1u);
  EXPECT_EQ(page.sender_.sent[0].code, CMD_BACKGROUND);
  EXPECT_EQ(page.sender_.sent[0].channel, 1);
  EXPECT_EQ(page.sender_.sent[0].payload, (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(g_processCtrl.minV.load(), 0);
  EXPECT_EQ(g_processCtrl.maxV.load(), 200);
  EXPECT_EQ(g_processCtrl.curPos.load(), 0);
  EXPECT_EQ(g_processCtrl.countdown.load(), 50);
  EXPECT_TRUE(progressWindowOpen());
  EXPECT_TRUE(closeProgressWindow(&page));
}

// The same kind of message blocks differently per channel: system modal for channel 1, window
// modal for channel 2.
TEST_F(Panel, BackgroundSuccessMessagesAndTheirModality) {
  panel->onBackgroundSaved(0);
  panel->onBackgroundSaved(1);
  ASSERT_EQ(op.shown.size(), 2u);
  EXPECT_EQ(op.shown[0].text, "Update CH1 Background Success");
  EXPECT_EQ(op.shown[0].modality, Modality::System);
  EXPECT_EQ(op.shown[1].text, "Update CH2 Background Success");
  EXPECT_EQ(op.shown[1].modality, Modality::Window);
}

TEST_F(Panel, ParameterNamesFromTheStatusReply) {
  // Two records of 64 bytes, one per channel, with the name at offset 52 of each. A name counts
  // only if its record starts with 160. The copies take 6 bytes, the five letters and the closing
  // zero.
  Bytes p(128, 0);
  p[0] = 160;
  const char name[] = "FRONT";
  std::copy(name, name + 6, p.begin() + 52);
  p[64] = 161;  // not 160: no parameter set
  std::copy(name, name + 6, p.begin() + 64 + 52);
  panel->onCameraParamStatus(CameraParamStatus::decode(p));
  EXPECT_EQ(panel->paramName(0)->text(), "FRONT");
  EXPECT_EQ(panel->paramName(1)->text(), "None");
  // A later reply without a parameter set clears the name shown before.
  panel->onCameraParamStatus(CameraParamStatus::decode(Bytes(128, 0)));
  EXPECT_EQ(panel->paramName(0)->text(), "None");
}

TEST_F(Panel, PicturesAreKeptAsCopiesAndPaintedUpright) {
  EXPECT_TRUE(panel->cleanImage(0).empty());
  // First frame: top quarter dark, the rest bright; second frame mid grey.
  Bytes frames(static_cast<size_t>(CAMERA_FRAME_BYTES) * 2, 200);
  // The dark band is 144 of the frame's 576 rows, which becomes rows 0 to 71 once the picture is
  // scaled to 288.
  std::fill(frames.begin(), frames.begin() + CAMERA_FRAME_WIDTH * 144, 10);
  std::fill(frames.begin() + CAMERA_FRAME_BYTES, frames.end(), 128);
  ImageInfo info;
  info.line1Y = 200;
  info.line2Y = 250;
  panel->onChannelPicture(0, frames, info);
  cv::Mat clean = panel->cleanImage(0);
  ASSERT_EQ(clean.size(), cv::Size(704, 288));
  // Copies of a cv::Mat share their pixels, so painting over the returned image would change the
  // panel's own picture unless it hands out a real copy.
  clean.setTo(cv::Scalar(1, 2, 3));
  EXPECT_NE(panel->cleanImage(0).at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
  // The first number is the aux image, counted from 1, and the second the channel, counted from 0.
  // Image 2 of channel 1 thus lands in small picture 1 * 2 + 2 - 1 = 3.
  panel->onAuxImage(2, 1, Bytes(6, 77), 3, 2);

  PictureArea* area = panel->pictureArea();
  panel->resize(900, 760);
  panel->show();
  QApplication::processEvents();
  QImage shot = area->grab().toImage();
  QRect big = area->bigPicture();
  ASSERT_GT(big.width(), 300);
  // A point of the big picture given in its 704 x 576 layout.
  auto at = [&](int x, int y) { return shot.pixel(x * big.width() / 704, y * big.height() / 576); };
  // Channel 1 in the upper half, upright: its dark band at the top.
  EXPECT_LT(qGray(at(100, 10)), 40);
  EXPECT_GT(qGray(at(100, 150)), 180);
  // In the 704-wide layout, x from 352 on shows the second frame, here plain 128, and the count
  // line does not reach it.
  EXPECT_EQ(at(500, 150), qRgb(128, 128, 128));
  EXPECT_EQ(at(100, 200), qRgb(255, 255, 0));  // the yellow count line
  // Channel 2 has no picture yet: its half stays as it was.
  EXPECT_EQ(at(100, 400), qRgb(32, 32, 32));
  // The fourth small picture holds channel 2's second aux image.
  QRect s4 = area->smallPicture(3);
  EXPECT_GT(s4.left(), big.right());
  EXPECT_EQ(shot.pixel(s4.center()), qRgb(77, 77, 77));
  EXPECT_EQ(shot.pixel(area->smallPicture(0).center()), qRgb(32, 32, 32));
}

// Records the region of every paint event the picture area gets.
struct PaintRegions : QObject {
  std::vector<QRegion> regions;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(e)->region());
    // False lets the event go on to the area, so it still paints as usual while being watched.
    return false;
  }
};

// A new picture repaints its own rectangle of the picture area, not the whole area.
TEST_F(Panel, NewPictureRepaintsOnlyItsOwnRectangle) {
  PictureArea* area = panel->pictureArea();
  panel->resize(900, 760);
  panel->show();
  QApplication::processEvents();
  PaintRegions seen;
  area->installEventFilter(&seen);
  Bytes frames(static_cast<size_t>(CAMERA_FRAME_BYTES) * 2, 90);
  Bytes grey(352 * 288, 90);
  OverlayHeader head;
  head.total = 352 * 288;
  struct Row {
    const char* what;
    std::function<void()> arrive;
    QRect expected;
  } rows[] = {
      {"channel 1 picture", [&] { panel->onChannelPicture(0, frames, ImageInfo{}); }, area->viewPicture(0)},
      {"channel 2 picture", [&] { panel->onChannelPicture(1, frames, ImageInfo{}); }, area->viewPicture(1)},
      {"channel 1 first aux", [&] { panel->onAuxImage(1, 0, grey, 352, 288); }, area->smallPicture(0)},
      {"channel 2 second aux", [&] { panel->onAuxImage(2, 1, grey, 352, 288); }, area->smallPicture(3)},
      {"channel 1 overlay", [&] { panel->onOverlayFrame(0, grey, 352, 288, head, 1, 2); }, area->smallPicture(1)},
      {"channel 2 overlay", [&] { panel->onOverlayFrame(1, grey, 352, 288, head, 1, 2); }, area->smallPicture(3)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    seen.regions.clear();
    r.arrive();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.regions.empty(); }, 5000));
    QTest::qWait(20);  // and nothing more comes after it: a short span
    ASSERT_EQ(seen.regions.size(), 1u);
    EXPECT_EQ(seen.regions[0], QRegion(r.expected));
  }
  area->removeEventFilter(&seen);
}

// Grey parts painted without their colour copy look exactly as the colour copy painted would,
// at the area's own size and at sizes that scale the pictures.
TEST_F(Panel, GreyPaintedAsGreyGivesTheSamePixels) {
  Bytes frames(static_cast<size_t>(CAMERA_FRAME_BYTES) * 2);
  // Bits 24 to 31 of the product scatter the grey values, so neighbouring pixels differ and a
  // small difference in scaling or rounding becomes visible.
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  ImageInfo info;
  info.line1Y = 100;
  info.line2Y = 180;
  panel->onChannelPicture(0, frames, info);
  Bytes grey(352 * 288);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7 + i / 352);
  panel->onAuxImage(1, 0, grey, 352, 288);
  OverlayHeader head;
  // One track puts coloured lines into the overlay, so the comparison covers colour drawn over
  // grey as well as plain grey.
  head.n = 1;
  head.line1Y = 50;
  head.tracks[0] = {1, 0, 0, 60, 40, 100.5f, 140.0f};
  panel->onOverlayFrame(0, grey, 352, 288, head, 3, 4);
  PictureArea* area = panel->pictureArea();
  // The area's own size, exactly half of it, an enlargement and an uneven reduction, so that
  // rounding of the rectangles is covered too.
  for (QSize size : {QSize(884, 576), QSize(442, 288), QSize(1000, 650), QSize(613, 401)}) {
    SCOPED_TRACE(size.width());
    area->resize(size);
    QImage shot = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage want(area->size(), QImage::Format_RGB32);
    want.fill(Qt::black);
    {
      // The painter lives in its own block so that it has finished with `want` before the pixels
      // are read below.
      QPainter p(&want);
      // Stored copies: colour, bottom-up.
      cv::Mat view = panel->viewImage(0), aux = panel->auxImage(1, 0), overlay = panel->auxImage(2, 0);
      drawImageToRect(p, view, area->viewPicture(0));
      drawImageToRect(p, aux, area->smallPicture(0));
      drawImageToRect(p, overlay, area->smallPicture(1));
    }
    for (QRect r : {area->viewPicture(0), area->smallPicture(0), area->smallPicture(1)}) {
      int differing = 0;
      // QRect's bottom and right are the last pixels inside it, hence <=. Differences are counted
      // rather than checked one by one, so a mismatch gives one failure per rectangle.
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) differing += shot.pixel(x, y) != want.pixel(x, y);
      EXPECT_EQ(differing, 0);
    }
  }
}

// The counts at the top of a recorded frame are whole in the file: every row of their strokes keeps
// most of its red in the decoded file, the top row of "In:1" and the bottom row of "Out:2" among
// them, and the red does not spread into the rows above.
TEST_F(Panel, RecordedFrameHoldsTheWholeCountTexts) {
  panel->onVideo(0);
  Bytes grey(352 * 288, 90);
  OverlayHeader h;
  h.total = 352 * 288;
  h.line1Y = 96;  // the count lines well below the texts
  h.line2Y = 190;
  panel->onOverlayFrame(0, grey, 352, 288, h, 1, 2);
  panel->onVideo(0);
  ASSERT_FALSE(panel->onFrameCycleNotice(0));
  std::string raw;
  {
    std::string cmd =
        "ffmpeg -nostdin -v error -i '" + video().string() + "' -frames:v 1 -f rawvideo -pix_fmt bgr24 - 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) raw.append(buf, n);
    ::pclose(p);
  }
  ASSERT_EQ(raw.size(), 360u * 288u * 3u);
  cv::Mat file(288, 360, CV_8UC3, raw.data());
  cv::Mat drawn(288, 352, CV_8UC3, cv::Scalar(90, 90, 90));
  cv::putText(drawn, "In:1", {1, 13}, cv::FONT_HERSHEY_PLAIN, 1.0, cv::Scalar(0, 0, 255), 1, cv::LINE_AA);
  cv::putText(drawn, "Out:2", {1, 24}, cv::FONT_HERSHEY_PLAIN, 1.0, cv::Scalar(0, 0, 255), 1, cv::LINE_AA);
  // How red a row of the texts is: the sum of what red stands above the other two.
  auto redIn = [](const cv::Mat& m, int y) {
    int sum = 0;
    for (int x = 0; x < 60; ++x) {
      const cv::Vec3b& p = m.at<cv::Vec3b>(y, x);
      sum += std::max(0, p[2] - (p[1] + p[0]) / 2);
    }
    return sum;
  };
  int top = -1;
  for (int y = 0; y < 30; ++y) {
    SCOPED_TRACE(y);
    if (redIn(drawn, y) >= 300) {  // rows of the strokes, not the faint edge of the anti-aliasing
      if (top < 0) top = y;
      EXPECT_GE(redIn(file, y), redIn(drawn, y) * 2 / 3);  // the compression keeps most of the colour
    }
  }
  ASSERT_GT(top, 0);  // the text has room above it inside the frame
  for (int y = 0; y + 1 < top; ++y) EXPECT_LT(redIn(file, y), 300) << y;
}

}  // namespace

#include <gtest/gtest.h>

#include "../support/LanguageGuard.h"
#include "app/Texts.h"
#include "link/TransferState.h"
#include "link/UploadSource.h"
#include "livepage/LiveTexts.h"

using namespace tarvo;

namespace {
struct Lang {
  int id;
  const char* weekday5;
  const char* door1Open;
  const char* door2Closed;
  const char* firmware;
  const char* firmwareGbk;
};
const Lang kLangs[] = {
    {0, "Jueves", "CH1-on", "CH2-off", "Firmware: V%s", "Firmware: V2.1-测试"},
    {1, "星期四", "车门1-开门", "车门2-关门", "计数器版本: V%s", "计数器版本: V2.1-测试"},
    {2, "Thursday", "CH1-on", "CH2-off", "Firmware: V%s", "Firmware: V2.1-测试"},
};
}  // namespace

TEST(LiveTexts, RepliesInEveryLanguage) {
  const tarvo::testing::LanguageGuard language;
  for (const Lang& l : kLangs) {
    setLanguageId(l.id);
    DeviceClock c{2026, 3, 7, 5, 9, 5, 0};
    EXPECT_EQ(clockText(c), "2026-3-7  9:5:0");
    EXPECT_EQ(weekdayText(5).value(), l.weekday5);
    EXPECT_FALSE(weekdayText(0).has_value());
    EXPECT_FALSE(weekdayText(8).has_value());
    DoorStatus d;
    d.doorBits = 0b0101;
    EXPECT_EQ(doorTitle(0, d.open(0)), l.door1Open);
    EXPECT_EQ(doorTitle(1, d.open(1)), l.door2Closed);
    EXPECT_EQ(doorTitle(2, d.open(2)), l.id == 1 ? "车门3-开门" : "CH3-on");
    EXPECT_EQ(doorTitle(3, d.open(3)), l.id == 1 ? "车门4-关门" : "CH4-off");
    // A device version holding a format directive is shown as text.
    EXPECT_EQ(firmwareText("V%s"), l.firmware);
    // The device sends its version in GBK.
    EXPECT_EQ(firmwareText("V2.1-\xB2\xE2\xCA\xD4"), l.firmwareGbk);
  }
}

TEST(LiveTexts, UploadRunningInEveryLanguage) {
  const tarvo::testing::LanguageGuard language;
  struct Row {
    int language;
    UploadKind kind;
    int percent;
    const char* text;
  } rows[] = {
      {2, UploadKind::System, 41, "An update is already running on this device: system image, 41 %."},
      {2, UploadKind::Script, 0, "An update is already running on this device: script, 0 %."},
      {2, UploadKind::CameraParamCh1, 100,
       "An update is already running on this device: camera parameters of channel 1, 100 %."},
      {2, UploadKind::CameraParamCh2, 7,
       "An update is already running on this device: camera parameters of channel 2, 7 %."},
      {0, UploadKind::System, 41, "Ya hay una actualización en curso en este equipo: imagen del sistema, 41 %."},
      {0, UploadKind::Script, 3, "Ya hay una actualización en curso en este equipo: guion, 3 %."},
      {0, UploadKind::CameraParamCh1, 50,
       "Ya hay una actualización en curso en este equipo: parámetros de cámara del canal 1, 50 %."},
      {0, UploadKind::CameraParamCh2, 50,
       "Ya hay una actualización en curso en este equipo: parámetros de cámara del canal 2, 50 %."},
      {1, UploadKind::System, 41, "该设备正在进行升级：系统镜像，41 %。"},
      {1, UploadKind::Script, 99, "该设备正在进行升级：脚本，99 %。"},
      {1, UploadKind::CameraParamCh1, 1, "该设备正在进行升级：通道1摄像机参数，1 %。"},
      {1, UploadKind::CameraParamCh2, 1, "该设备正在进行升级：通道2摄像机参数，1 %。"},
  };
  for (const Row& r : rows) {
    setLanguageId(r.language);
    EXPECT_EQ(uploadRunningText(r.kind, r.percent), r.text);
  }
}

TEST(LiveTexts, GpsExample) {
  GpsFix g;
  g.latitude = 2234.5678;
  g.latHemisphere = 'N';
  g.longitude = 11358.1234;
  g.lngHemisphere = 'E';
  g.speed = 36.5;
  GpsTexts t = gpsTexts(g);
  // The input packs degrees and minutes together: 2234.5678 is 22 degrees 34.5678 minutes, and 22
  // + 34.5678 / 60 = 22.576130.
  EXPECT_EQ(t.latitude, "22.576130(N)");
  EXPECT_EQ(t.longitude, "113.968723(E)");
  EXPECT_EQ(t.speed, "36.500000(km/h)");
  GpsTexts zero = gpsTexts(GpsFix::decode(ByteView()));  // a reply with no payload
  EXPECT_EQ(zero.speed, "0.000000(km/h)");
  EXPECT_EQ(zero.latitude, "0.000000()");
  g.latHemisphere = '\xD1';  // not ASCII: shown as a character, never as a broken UTF-8 byte
  EXPECT_EQ(gpsTexts(g).latitude, "22.576130(Ñ)");
}

TEST(UploadChunks, BlocksOfAFile) {
  struct Case {
    int32_t size;
    std::vector<std::pair<int16_t, int32_t>> blocks;  // block number and length, one per acknowledgement
  } cases[] = {
      {3000, {{1, 1428}, {2, 1428}, {3, 144}, {4, 0}}},
      {1428, {{1, 1428}, {2, 0}}},
      {0, {{1, 0}}},
  };
  for (auto& c : cases) {
    UploadState t;
    t.start(memoryUpload(Bytes(static_cast<size_t>(c.size), 0x5A)));
    int32_t offset = 0;
    for (auto [block, length] : c.blocks) {
      UploadState::Chunk k = t.takeChunk();
      EXPECT_EQ(k.block, block) << c.size;
      EXPECT_EQ(k.length, length) << c.size;
      EXPECT_EQ(k.offset, offset);
      offset += length;
    }
  }
  UploadState big;
  big.start(memoryUpload(Bytes(10, 0)));
  big.blockCounter = 32768;
  EXPECT_EQ(big.takeChunk().block, -32768);  // the low 16 bits
  UploadState largest;                       // the last chunk of the largest file an upload can announce
  largest.start(memoryUpload(Bytes()));
  largest.expectedTotal = INT32_MAX;
  largest.byteCount = INT32_MAX - 100;
  UploadState::Chunk last = largest.takeChunk();
  EXPECT_EQ(last.offset, INT32_MAX - 100);
  EXPECT_EQ(last.length, 100);
  EXPECT_EQ(largest.takeChunk().length, 0);
}

/*
 * Maps the 36-byte wire record to CountRecord and back, and turns type codes into their names in
 * three languages. One layout drives both decoding and encoding, so the two directions cannot
 * drift apart. Label and word lookups pass through known(), which gives a null pointer for a code
 * without names instead of a read outside the table. wholeRecords and countKind settle how many
 * records a writer takes from a payload and how it reads their counts.
 */
#include "records/CountRecord.h"

#include "app/Texts.h"
#include "link/DeviceRecords.h"
#include "link/WireFields.h"

namespace tarvo {

namespace {

// Both arrays follow the order languageIndex returns. known() looks only at word[0], so a row has
// to be filled, or left null, as a whole.
struct TypeNames {
  const char* label[3];  // spreadsheet: es, zh, en
  const char* word[3];   // text file: es, zh, en
};

// Indexed by type code. Double spaces and odd spellings are the device's own.
const TypeNames kTypes[RecordTypeTable::TYPE_COUNT] = {
    {{"Arranque del sistema", "系统启动", "System Startup"},
     {"Arranque del sistema", "系统启动", "SystemStartUp"}},                                                        // 0
    {{"Reinicio del sistema", "系统重启", "System Reboot"}, {"Reinicio del sistema", "系统重启", "SystemReboot"}},  // 1
    {{"Reinico de fabrica", "恢复出厂设置", "Restore Factory Set"},
     {"Reinico de fabrica", "恢复出厂设置", "RestoreFactorySet"}},  // 2
    {{"Actualizar el sistema", "升级系统", "Update System"},
     {"Actualizacion de system", "升级系统", "UpdateSystem"}},                                             // 3
    {{"ACC OFF", "ACC关机", "ACC OFF"}, {"Actualizacion de Bksystem", "更新备份系统", "UpdateBkSystem"}},  // 4
    {{"Borrar registro", "清除记录", "Delete Record"}, {"Borrar registro", "清除记录", "ClearRecord"}},    // 5
    {{"Actualizar fecha", "同步时间", "Update Date"}, {"Actualizar fecha", "同步时间", "UpdateTime"}},     // 6
    {{"CH1 Enstradas", "通道1进入", "CH1 In"}, {"CH1 Enstradas", "通道1进入", "CH1In"}},                   // 7
    {{"CH1 Salidas", "通道1退出", "CH1 Out"}, {"CH1 Salidas", "通道1退出", "CH1Out"}},                     // 8
    {{"CH2 Enstradas", "通道2进入", "CH2 In"}, {"CH2 Enstradas", "通道2进入", "CH2In"}},                   // 9
    {{"CH2 Salidas", "通道2退出", "CH2 Out"}, {"CH2 Salidas", "通道2退出", "CH2Out"}},                     // 10
    {{"Limpiar contador CH1", "清空通道1计数", "Clear CH1 Counter"},
     {"Limpiar contador CH1", "清空通道1计数", "ClearCH1Counter"}},  // 11
    {{"Limpiar contador CH2", "清空通道2计数", "Clear Ch2 Counter"},
     {"Limpiar contador CH2", "清空通道2计数", "ClearCh2Counter"}},  // 12
    {{"CAMEARPARAM ERROR", "摄像机参数错", "CAMEARPARAM ERROR"},
     {"CAMEARPARAM ERROR", "摄像机参数错", "CAMEARPARAM ERROR"}},                                                  // 13
    {{"CH1 Puerta Abierta", "通道1开门", "CH1 Door Open"}, {"CH1 Puerta Abierta", "通道1开门", "CH1DoorOpen"}},    // 14
    {{"CH1 Puerta Cerrada", "通道1关门", "CH1 Door Close"}, {"CH1 Puerta Cerrada", "通道1关门", "CH1DoorClose"}},  // 15
    {{"CH2 Puerta Abierta", "通道2开门", "CH2 Door Open"}, {"CH2 Puerta Abierta", "通道2开门", "CH2DoorOpen"}},    // 16
    {{"CH2 Puerta Cerrada", "通道2关门", "CH2 Door Close"}, {"CH2 Puerta Cerrada", "通道2关门", "CH2DoorClose"}},  // 17
    {{"Bkimg Error", "背景错", "Bkimg Error"}, {"Bkimg Error", "背景错", "Bkimg Error"}},                          // 18
    {{"Lugar Estadísticas", "站点统计", "Station Stat"}, {"Lugar Estadísticas", "站点统计", "Station Stat"}},      // 19
    {{"CH3 Enstradas", "通道3进入", "CH3 In"}, {"CH3 Enstradas", "通道3进入", "CH3In"}},                           // 20
    {{"CH3 Salidas", "通道3退出", "CH3 Out"}, {"CH3 Salidas", "通道3退出", "CH3Out"}},                             // 21
    {{"CH3 Puerta Abierta", "通道3开门", "CH3 Door Open"}, {"CH3 Puerta Abierta", "通道3开门", "CH3DoorOpen"}},    // 22
    {{"CH3 Puerta Cerrada", "通道3关门", "CH3 Door Close"}, {"CH3 Puerta Cerrada", "通道3关门", "CH3DoorClose"}},  // 23
    {{"CH4 Enstradas", "通道4进入", "CH4 In"}, {"CH4 Enstradas", "通道4进入", "CH4In"}},                           // 24
    {{"CH4 Salidas", "通道4退出", "CH4 Out"}, {"CH4 Salidas", "通道4退出", "CH4Out"}},                             // 25
    {{"CH4 Puerta Abierta", "通道4开门", "CH4 Door Open"}, {"CH4 Puerta Abierta", "通道4开门", "CH4DoorOpen"}},    // 26
    {{"CH4 Puerta Cerrada", "通道4关门", "CH4 Door Close"}, {"CH4 Puerta Cerrada", "通道4关门", "CH4DoorClose"}},  // 27
    {{nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr}},  // 28: not used
    {{"CH1 Video de pérdida", "通道1视频丢失", "CH1 Video Loss"},
     {"CH1 Video de pérdida", "通道1视频丢失", "CH1 Video loss"}},  // 29
    {{"CH2 Video de pérdida", "通道2视频丢失", "CH2  Video Loss"},
     {"CH2 Video de pérdida", "通道2视频丢失", "CH2 Video loss"}},  // 30
    {{"CH1 video de oclusión", "通道1视频遮挡", "CH1 Video Shelter"},
     {"CH1 Video de la oclusión", "通道1视频遮挡", "CH1 Video Shelter"}},  // 31
    {{"CH2 video de oclusión", "通道2视频遮挡", "CH2  Video Shelter"},
     {"CH2 Video de la oclusión", "通道2视频遮挡", "CH2 Video Shelter"}},  // 32
    {{"CH1 Deja de oclusión", "通道1停止遮挡", "CH1 Video Stop Shelter"},
     {"CH1 Video Deja de oclusión", "通道1视频停止遮挡", "CH1 Video Stop Shelter"}},  // 33
    {{"CH2 Deja de oclusión", "通道2停止遮挡", "CH2  Video Stop Shelter"},
     {"CH2 Video Deja de oclusión", "通道2视频停止遮挡", "CH2 Video Stop Shelter"}},                           // 34
    {{"Lugar Estadísticas", "站点统计", "Station Stat"}, {"Lugar Estadísticas", "站点统计", "Station Stat"}},  // 35
    {{"CH1 Video de restauracion", "通道1视频恢复正常", "CH1 Video Resumed"},
     {"CH1 Video de restauracion", "通道1视频恢复正常", "CH1 Video Resumed"}},  // 36
    {{"CH2 Video de restauracion", "通道2视频恢复正常", "CH2  Video Resumed"},
     {"CH2 Video de restauracion", "通道2视频恢复正常", "CH2 Video Resumed"}},  // 37
};

// For a type 19 record split in two: the text writer puts the front word with the high halves of
// the counts and the back word with the low halves.
const char* const kFrontWord[3] = {"Antes Lugar Estadísticas", "前门站点统计", "Front Station Stat"};
const char* const kBackWord[3] = {"Después Lugar Estadísticas", "后门站点统计", "Back Station Stat"};

// 0 Spanish, 1 Chinese, 2 English; anything else is Chinese.
int languageIndex(int language) { return language == 0 || language == 2 ? language : 1; }

}  // namespace

namespace {

using namespace wire;
using R = CountRecord;

// Offsets are bytes from the start of the record; the fields end at byte 33, so bytes 34 and 35
// belong to none. Latitude comes before longitude here, while the text file's lines print
// longitude first. The type is signed: a byte of 0xFF becomes -1, which known() refuses.
constexpr auto kRecord =
    layout<R>(R::SIZE, i32(0, &R::id), i8(4, &R::type), i8(5, &R::year), i8(6, &R::month), i8(7, &R::day),
              i8(8, &R::hour), i8(9, &R::minute), i8(10, &R::second), u8(11, &R::validity), i32(12, &R::inCount),
              i32(16, &R::outCount), f32(20, &R::latitude), f32(24, &R::longitude), f32(28, &R::speed),
              u8(32, &R::latitudeHemisphere), u8(33, &R::longitudeHemisphere));

}  // namespace

CountRecord CountRecord::decode(ByteView b) { return kRecord.decode(b); }
Bytes CountRecord::encode() const { return kRecord.encode(*this); }

// The stored number packs degrees and minutes together: 4030.0 stands for 40 degrees 30 minutes,
// or 40.5 degrees. The hemisphere letter plays no part here, so a caller that needs the side has
// to read it separately.
double CountRecord::latitudeDegrees() const { return toDegrees(static_cast<double>(latitude)); }
double CountRecord::longitudeDegrees() const { return toDegrees(static_cast<double>(longitude)); }

// A payload of 100 bytes holds 2 whole records with 28 bytes left over, so an announced 5 gives 2
// and an announced 1 gives 1.
size_t wholeRecords(ByteView payload, int32_t recordNum) {
  // Has to come before the cast: -1 as size_t is a huge number, and min would then return all that
  // the payload holds.
  if (recordNum <= 0) return 0;
  return std::min(static_cast<size_t>(recordNum), payload.size / CountRecord::SIZE);
}

// Type 35 is paired whatever func says, while type 19 is split only when func is 1. An inCount of
// 0x00050003 in a type 19 record is 5 at the front and 3 at the back with func 1, but the single
// number 327683 with func 0.
CountKind countKind(int type, int func) {
  if (type == RECORD_STATION_STAT_PAIRED) return CountKind::Paired;
  if (type == RECORD_STATION_STAT && func == 1) return CountKind::FrontBack;
  return CountKind::Single;
}

// The range tests stand first because && stops at the first false, which keeps a code outside the
// table from being used as an index.
bool RecordTypeTable::known(int type) { return type >= 0 && type < TYPE_COUNT && kTypes[type].word[0] != nullptr; }

// An odd language number falls back to Chinese, but an unknown type gives null, so test the result
// before building a string from it. The pointers lead to string literals: they stay valid for the
// whole run and are not to be freed.
const char* RecordTypeTable::label(int type, int language) {
  return known(type) ? kTypes[type].label[languageIndex(language)] : nullptr;
}

const char* RecordTypeTable::word(int type, int language) {
  return known(type) ? kTypes[type].word[languageIndex(language)] : nullptr;
}

// The language is asked for on each call; nothing is kept here between calls.
const char* RecordTypeTable::label(int type) { return label(type, languageId()); }
const char* RecordTypeTable::word(int type) { return word(type, languageId()); }

// Unlike word(), never null: both front and back have a text in all three languages.
const char* RecordTypeTable::frontWord(int language) { return kFrontWord[languageIndex(language)]; }
const char* RecordTypeTable::backWord(int language) { return kBackWord[languageIndex(language)]; }
// pickText makes the choice here instead of languageIndex, and takes the texts in the same order:
// Spanish, Chinese, English.
const char* RecordTypeTable::frontWord() { return pickText(kFrontWord[0], kFrontWord[1], kFrontWord[2]); }
const char* RecordTypeTable::backWord() { return pickText(kBackWord[0], kBackWord[1], kBackWord[2]); }

}  // namespace tarvo

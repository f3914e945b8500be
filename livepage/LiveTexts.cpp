/*
 * Turns device values and the states of link, clock and uploads into display strings. Most
 * functions hand pickText a Spanish, a Chinese and an English wording, and format then fills in
 * the values. One argument list serves whichever wording is picked, so the placeholders of all
 * three must agree in type and order. reasonOf supplies the cause for both link problem texts, and
 * uploadKindName the name inside uploadRunningText. Nothing is kept between calls apart from
 * constant tables.
 */
#include "livepage/LiveTexts.h"

#include "app/Texts.h"
#include "link/DeviceText.h"

namespace tarvo {

std::string firmwareText(const std::string& version) {
  // The device's text is an argument, never the format.
  return format(pickText("Firmware: %s", "计数器版本: %s", "Firmware: %s"), deviceToUtf8(version).c_str());
}

// Numbers are not padded, unlike the times in linkProblemText, so comparing two of these strings
// does not order them in time: "10:0:0" sorts before "9:0:0".
std::string clockText(const DeviceClock& c) {
  return format("%d-%d-%d  %d:%d:%d", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

// Counts from 1, while tm_wday of a std::tm counts from 0, so such a weekday needs 1 added before
// it is passed here.
std::optional<std::string> weekdayText(int d) {
  switch (d) {
    case 1:
      return pickText("Domingo", "星期天", "Sunday");
    case 2:
      return pickText("Lunes", "星期一", "Monday");
    case 3:
      return pickText("Martes", "星期二", "Tuesday");
    case 4:
      return pickText("Miercoles", "星期三", "Wednesday");
    case 5:
      return pickText("Jueves", "星期四", "Thursday");
    case 6:
      return pickText("Viernes", "星期五", "Friday");
    case 7:
      return pickText("Sabado", "星期六", "Saturday");
    default:
      return std::nullopt;
  }
}

std::string doorTitle(int door, bool open) {
  static const char* const zhOpen[4] = {"车门1-开门", "车门2-开门", "车门3-开门", "车门4-开门"};
  static const char* const zhClosed[4] = {"车门1-关门", "车门2-关门", "车门3-关门", "车门4-关门"};
  // Checked before the tables are indexed; any other door gives an empty title. Doors count from 0
  // but titles from 1, so door 2 open reads "CH3-on" or "车门3-开门".
  if (door < 0 || door > 3) return {};
  std::string latin = format(open ? "CH%d-on" : "CH%d-off", door + 1);
  return pickText(latin.c_str(), open ? zhOpen[door] : zhClosed[door], latin.c_str());
}

GpsTexts gpsTexts(const GpsFix& g) {
  GpsTexts t;
  // The letters are device bytes too: one that is not ASCII is shown as its Latin-1 character.
  auto letter = [](char c) { return deviceToUtf8(std::string(1, c)); };
  // %f prints six decimals: 22.5 degrees with the letter N reads "22.500000(N)".
  t.longitude = format("%f(%s)", toDegrees(g.longitude), letter(g.lngHemisphere).c_str());
  t.latitude = format("%f(%s)", toDegrees(g.latitude), letter(g.latHemisphere).c_str());
  t.speed = format("%f(km/h)", g.speed);
  return t;
}

std::string connectingText() { return pickText("Conectando", "连接中...", "Connecting..."); }
std::string connectedText() { return pickText("Conectar equipo", "已连接上设备", "Connected Device"); }
std::string disconnectedText() { return pickText("Desconectado", "未连接", "Disconnect"); }

namespace {

// The cause alone, without a time. None gives an empty string, so both callers return early on
// None rather than build a sentence around a blank cause. The switch has no default, which lets a
// compiler warn when a new LinkProblem has no wording.
std::string reasonOf(LinkProblem p) {
  std::string reason;
  switch (p) {
    case LinkProblem::None:
      return {};
    case LinkProblem::Refused:
      reason = pickText("conexión rechazada", "连接被拒绝", "connection refused");
      break;
    case LinkProblem::Unreachable:
      reason = pickText("dirección inalcanzable", "地址不可达", "address unreachable");
      break;
    case LinkProblem::TimedOut:
      reason = pickText("sin respuesta a la conexión", "连接超时", "connection timed out");
      break;
    case LinkProblem::NoAnswer:
      reason = pickText("sin respuesta tras conectar", "连接后设备无应答", "no answer after connecting");
      break;
    case LinkProblem::Failed:
      reason = pickText("error de conexión", "连接失败", "connection failed");
      break;
  }
  return reason;
}

}  // namespace

std::string linkProblemText(LinkProblem p, const std::tm& since) {
  if (p == LinkProblem::None) return {};
  std::string reason = reasonOf(p);
  // std::tm counts years from 1900 and months from 0: tm_year 126 with tm_mon 2 prints as 2026-03.
  std::string when = format("%d-%02d-%02d %02d:%02d:%02d", since.tm_year + 1900, since.tm_mon + 1, since.tm_mday,
                            since.tm_hour, since.tm_min, since.tm_sec);
  return format(pickText("Último intento fallido: %s (desde %s)", "上次连接失败：%s（自 %s 起）",
                         "Last attempt failed: %s (since %s)"),
                reason.c_str(), when.c_str());
}

std::string uploadKindName(UploadKind kind) {
  switch (kind) {
    case UploadKind::System:
      return pickText("imagen del sistema", "系统镜像", "system image");
    case UploadKind::Script:
      return pickText("guion", "脚本", "script");
    case UploadKind::CameraParamCh1:
      return pickText("parámetros de cámara del canal 1", "通道1摄像机参数", "camera parameters of channel 1");
    case UploadKind::CameraParamCh2:
      return pickText("parámetros de cámara del canal 2", "通道2摄像机参数", "camera parameters of channel 2");
  }
  // Reached only by a value outside the enum, since each named kind returns above.
  return {};
}

// "%%" prints one percent sign: System at 40 ends in "system image, 40 %." The name has to stay
// before the number in every wording.
std::string uploadRunningText(UploadKind kind, int percent) {
  return format(pickText("Ya hay una actualización en curso en este equipo: %s, %d %%.",
                         "该设备正在进行升级：%s，%d %%。", "An update is already running on this device: %s, %d %%."),
                uploadKindName(kind).c_str(), percent);
}

// Gives the time of day only; the date is left to linkProblemText, which words the same cause in a
// full sentence.
std::string linkReasonLine(LinkProblem p, const std::tm& since) {
  if (p == LinkProblem::None) return {};
  std::string when = format("%02d:%02d:%02d", since.tm_hour, since.tm_min, since.tm_sec);
  return format(pickText("%s, desde las %s", "%s，自 %s 起", "%s, since %s"), reasonOf(p).c_str(), when.c_str());
}

std::string timeSettingText() {
  return pickText("Ajustando la hora del equipo…", "正在同步设备时间…", "Setting the device's time…");
}

std::string timeSetText(const std::string& deviceTime) {
  return format(pickText("Hora ajustada: el equipo indica %s", "时间已同步：设备显示 %s",
                         "Time set: the device reads %s"),
                deviceTime.c_str());
}

std::string timeNotTakenText(const std::string& deviceTime) {
  return format(pickText("Hora enviada, pero el equipo indica %s", "已发送时间，但设备显示 %s",
                         "Time sent, but the device reads %s"),
                deviceTime.c_str());
}

// `done` only chooses between the running and the final wording. With set 3 and sent 5 the final
// line reads "3 of 5 devices show the PC's time", so the counts, not the word "set", tell whether
// every device took it.
std::string timeSetOnDevicesText(int set, int sent, bool done) {
  if (!done)
    return format(pickText("Ajustando la hora: %d de %d equipos ya tienen la hora del PC…",
                           "正在校时：%d/%d 台设备已与电脑时间一致…",
                           "Setting the time: %d of %d devices show the PC's time…"),
                  set, sent);
  return format(pickText("Hora ajustada: %d de %d equipos tienen la hora del PC",
                         "校时完成：%d/%d 台设备与电脑时间一致", "Time set: %d of %d devices show the PC's time"),
                set, sent);
}

}  // namespace tarvo

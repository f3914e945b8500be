/*
 * Builds the wording the archive shows to the user, in Spanish, Chinese and English. Fixed texts
 * come straight from pickText(); texts with values pass the chosen wording to format() as a
 * printf-style pattern, with the values after it. The three wordings of a text therefore need the
 * same placeholders, of the same types and in the same order. The chart texts take their numbers
 * as strings from groupedNumber(), hence %s where a count stands.
 */
#include "archive/ArchiveTexts.h"

#include <cstdio>
#include <string>

#include "app/Texts.h"
#include "archive/ArchivedRecord.h"
#include "link/DeviceText.h"

namespace tarvo {

const char* recordsArchiveText() { return pickText("Archivo de registros", "记录档案", "Records Archive"); }
const char* exportCsvText() { return pickText("Exportar CSV", "导出CSV", "Export CSV"); }

// The reason goes in as an argument, not as part of the pattern, so a percent sign in it is
// printed as it stands.
std::string archiveNotUpdatedText(const std::string& reason) {
  return format(pickText("El archivo de registros no se actualizó: %s", "记录档案未更新：%s",
                         "The records archive was not updated: %s"),
                reason.c_str());
}

std::string archiveUnavailableText(const std::string& reason) {
  return format(pickText("No se puede leer el archivo de registros: %s", "无法读取记录档案：%s",
                         "The records archive cannot be read: %s"),
                reason.c_str());
}

// The row count comes before the path in all three languages. A wording that needs them the other
// way round would make format() read a number as a string pointer.
std::string csvWrittenText(size_t rows, const std::string& path) {
  return format(pickText("%zu registros exportados a %s", "已导出 %zu 条记录到 %s", "%zu records exported to %s"), rows,
                path.c_str());
}

std::string csvNotWrittenText(const std::string& reason) {
  return format(pickText("No se escribió el archivo CSV: %s", "CSV文件未写入：%s", "The CSV file was not written: %s"),
                reason.c_str());
}

// Begins in lower case and ends without a full stop, so it can itself stand as the reason inside a
// text such as archiveUnavailableText().
std::string libpqMissingText(const std::string& reason) {
  return format(pickText("no se pudo cargar la biblioteca cliente de PostgreSQL (%s); instale el paquete libpq5",
                         "无法加载 PostgreSQL 客户端库（%s）；请安装软件包 libpq5",
                         "the PostgreSQL client library could not be loaded (%s); install the package libpq5"),
                reason.c_str());
}

// Joins the address, marked when the device is not identified, with the firmware, MAC and device
// id, two spaces before each. A part that is empty after conversion is left out with its spaces,
// so a device with only an address gets just that.
std::string deviceLabel(const ArchiveDevice& d) {
  const std::string address = deviceTextForReading(d.address);
  std::string t = d.identified() ? address : notIdentifiedText(address);
  for (const std::string& part :
       {deviceTextForReading(d.firmware), deviceTextForReading(d.mac), deviceTextForReading(d.deviceId)})
    if (!part.empty()) t += "  " + part;
  return t;
}

std::string notIdentifiedText(const std::string& address) {
  return format(pickText("%s (no identificado)", "%s（未识别）", "%s (not identified)"), address.c_str());
}

// %zu matches size_t, so the count needs no cast here, unlike the int64_t in conflictsCountText().
std::string recordsDifferText(size_t count) {
  return format(pickText("%zu registros difieren de lo que guarda el archivo; vea Conflictos",
                         "%zu 条记录与档案中已有的不同；请查看“冲突”",
                         "%zu records differ from what the archive holds; see Conflicts"),
                count);
}

const char* importRecordsText() { return pickText("&Importar registros…", "导入记录(&I)…", "&Import Records…"); }

// All three counts have the same type, so the compiler cannot notice two of them swapped; their
// order here must follow the sentence: read, new, differing.
std::string importedText(size_t read, size_t added, size_t differing) {
  return format(pickText("%zu registros leídos: %zu nuevos en el archivo, %zu difieren (vea Conflictos)",
                         "已读取 %zu 条记录：%zu 条新记录存入档案，%zu 条不同（请查看“冲突”）",
                         "%zu records read: %zu new in the archive, %zu differ (see Conflicts)"),
                read, added, differing);
}

const char* withConflictsText() { return pickText("Incluir conflictos", "包括冲突", "Include conflicts"); }

std::string conflictsCountText(int64_t count) {
  // int64_t is long on some platforms and long long on others; the cast makes it match %lld on
  // both.
  return format(pickText("Conflictos: %lld", "冲突：%lld", "Conflicts: %lld"), static_cast<long long>(count));
}

const char* mergeIntoText() { return pickText("Fusionar con…", "合并到…", "Merge into…"); }

// Both counts are size_t, so a swap would go unnoticed: the added records come first, those in
// Conflicts second.
std::string mergedText(size_t added, size_t differing) {
  return format(pickText("Fusionado: %zu registros añadidos, %zu en Conflictos",
                         "已合并：新增 %zu 条记录，%zu 条列入“冲突”", "Merged: %zu records added, %zu in Conflicts"),
                added, differing);
}

// Takes the device names as one ready-made string; joining them is up to the caller.
std::string downloadsWaitingText(const std::string& devices) {
  return format(pickText("Descargas en espera del archivo de registros (se guardarán en cuanto se pueda): %s",
                         "以下设备的下载正在等待写入记录档案（可写入时即保存）：%s",
                         "Downloads waiting for the records archive (stored as soon as it can be written): %s"),
                devices.c_str());
}

std::string spoolNotWrittenText(const std::string& reason) {
  // Neighbouring literals join into one, and only the commas separate the languages. Dropping a
  // comma while rewrapping these lines would merge two languages into one argument.
  return format(pickText("La descarga no se pudo guardar en espera del archivo (%s); se guarda solo mientras el "
                         "programa siga abierto",
                         "下载无法暂存以待写入档案（%s）；仅在程序运行期间保留",
                         "The download could not be kept on disk for the archive (%s); it is kept only while the "
                         "program runs"),
                reason.c_str());
}

std::string spoolUnreadableText(const std::string& path) {
  return format(pickText("%s no es una descarga legible; se dejó aparte sin guardarla",
                         "%s 不是可读取的下载，已另行保留，未写入档案",
                         "%s is no readable download; it was set aside, not stored"),
                path.c_str());
}

const char* passengersText() { return pickText("Pasajeros", "乘客", "Passengers"); }

// The kinds 0, 1 and 2 match HourOfDay, Day and Week in BinKind, and any other value gets the
// wording for months, so a change to the order of that enum has to be repeated here and in
// binAxisText(). Kind 0 with 7 days and 3 devices gives "Passengers per hour of day, 7 days
// summed, 3 devices".
std::string chartTitleText(int kind, int days, size_t devices) {
  // Held in a named string because several branches pass its c_str() to format().
  std::string d = groupedNumber(days);
  std::string t;
  switch (kind) {
    case 0:
      // Only this kind needs a singular: binKindFor() gives the others to ranges of more than
      // seven days. For several days the title says "summed", as each bar adds up the same hour of
      // all of them.
      t = days == 1
              ? pickString("Pasajeros por hora del día, 1 día", "每小时乘客，1 天", "Passengers per hour of day, 1 day")
              : format(pickText("Pasajeros por hora del día, %s días sumados", "每小时乘客，%s 天合计",
                                "Passengers per hour of day, %s days summed"),
                       d.c_str());
      break;
    case 1:
      t = format(pickText("Pasajeros por día, %s días", "每日乘客，%s 天", "Passengers per day, %s days"), d.c_str());
      break;
    case 2:
      t = format(pickText("Pasajeros por semana, %s días", "每周乘客，%s 天", "Passengers per week, %s days"),
                 d.c_str());
      break;
    default:
      t = format(pickText("Pasajeros por mes, %s días", "每月乘客，%s 天", "Passengers per month, %s days"), d.c_str());
      break;
  }
  // With a single device the title leaves out the number of devices.
  if (devices > 1)
    t += format(pickText(", %s dispositivos", "，%s 台设备", ", %s devices"),
                groupedNumber(static_cast<long long>(devices)).c_str());
  return t;
}

// Uses the same numbers for the kinds as chartTitleText().
const char* binAxisText(int kind) {
  switch (kind) {
    case 0:
      return pickText("Hora", "小时", "Hour");
    case 1:
      return pickText("Día", "日期", "Day");
    case 2:
      // Names the first day because summarize() labels a week's bar with the date it starts on,
      // which can be any weekday.
      return pickText("Semana (desde su primer día)", "周（起始日）", "Week (from its first day)");
    default:
      return pickText("Mes", "月份", "Month");
  }
}

// The strings from groupedNumber() are temporaries that live until the whole return expression is
// done, so their c_str() pointers hold while format() reads them.
std::string totalsText(long long on, long long off) {
  return format(pickText("Total: suben %s, bajan %s", "合计：上车 %s，下车 %s", "Total: get on %s, get off %s"),
                groupedNumber(on).c_str(), groupedNumber(off).c_str());
}

// The minimum and the start hour are passed in, but the 10 % is written into the wording and must
// change together with the factor in suspectBalance().
std::string suspectRuleText(long long minimum, int dayStartHour) {
  // "03:00" and its terminating null take six of the eight bytes; snprintf cuts off anything
  // longer instead of writing past the end.
  char start[8];
  std::snprintf(start, sizeof start, "%02d:00", dayStartHour);
  // The text is a pattern for format(), so a percent sign meant for the reader is written %%; a
  // single one would start a placeholder.
  return format(
      pickText("Días sospechosos: entradas y salidas difieren más del 10 %% de la mayor, que llega al menos a %s; "
               "el día de servicio empieza a las %s",
               "可疑日期：上下车人数相差超过较大者的10%%，且较大者至少为 %s；运营日从 %s 开始",
               "Suspect days: get-on and get-off differ by more than 10 %% of the larger, which is at least %s; "
               "a service day starts at %s"),
      groupedNumber(minimum).c_str(), start);
}

// The day and the device arrive as finished texts. A line reads "2013-05-07  DEVICE  get on 120,
// get off 80", with the note on station statistics after it when fromStations is set.
std::string suspectItemText(const std::string& day, const std::string& device, long long on, long long off,
                            bool fromStations) {
  std::string t =
      format(pickText("%s  %s  suben %s, bajan %s", "%s  %s  上车 %s，下车 %s", "%s  %s  get on %s, get off %s"),
             day.c_str(), device.c_str(), groupedNumber(on).c_str(), groupedNumber(off).c_str());
  // Appended after formatting, so this note is plain text and not a pattern.
  if (fromStations)
    t += pickText("  (de estadísticas de estación)", "  （来自站点统计）", "  (from station statistics)");
  return t;
}

// A device day is one device on one day, as summarize() lists them: two devices on the same date
// make two. The singular has its 1 written out and needs no format(); 0 takes the plural.
std::string stationDaysText(size_t days) {
  if (days == 1)
    return pickString("1 día de dispositivo sin conteo de canales se contó con sus estadísticas de estación",
                      "1 个设备日没有通道计数，按其站点统计计数",
                      "1 device day without channel counts was counted from its station statistics");
  return format(pickText("%s días de dispositivo sin conteo de canales se contaron con sus estadísticas de estación",
                         "%s 个设备日没有通道计数，按其站点统计计数",
                         "%s device days without channel counts were counted from their station statistics"),
                groupedNumber(static_cast<long long>(days)).c_str());
}

std::string impossibleNotInChartText(long long n) {
  return format(pickText("%s registros con horas imposibles no están en el gráfico", "%s 条时间不可能的记录未计入图表",
                         "%s records with impossible times are not in the chart"),
                groupedNumber(n).c_str());
}

const char* listImpossibleText() { return pickText("Listar…", "列出…", "List…"); }

const char* impossibleTitleText() {
  return pickText("Registros con horas imposibles", "时间不可能的记录", "Records with impossible times");
}

// The two numbers differ once the list is full: summarize() shows at most ImpossibleTally::SHOWN
// records, 1000, but counts them all, so 2500 give "The first 1,000 of 2,500" or the like,
// depending on how groupedNumber() groups digits. The command's name and option are the same in
// each language; only the word for the file is translated.
std::string impossibleShownText(size_t shown, long long total) {
  return format(pickText("Se muestran los primeros %s de %s; tarvo-client --export-archive ARCHIVO los escribe todos.",
                         "显示前 %s 条，共 %s 条；tarvo-client --export-archive 文件 可全部写出。",
                         "The first %s of %s are shown; tarvo-client --export-archive FILE writes them all."),
                groupedNumber(static_cast<long long>(shown)).c_str(), groupedNumber(total).c_str());
}

const char* readingArchiveText() {
  return pickText("Leyendo el archivo de registros…", "正在读取记录档案…", "Reading the records archive…");
}

}  // namespace tarvo

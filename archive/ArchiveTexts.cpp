#include "archive/ArchiveTexts.h"

#include "app/Texts.h"
#include "archive/ArchivedRecord.h"
#include "link/DeviceText.h"

namespace tarvo {

const char* recordsArchiveText() { return pickText("Archivo de registros", "记录档案", "Records Archive"); }
const char* exportCsvText() { return pickText("Exportar CSV", "导出CSV", "Export CSV"); }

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

std::string csvWrittenText(size_t rows, const std::string& path) {
  return format(pickText("%zu registros exportados a %s", "已导出 %zu 条记录到 %s", "%zu records exported to %s"), rows,
                path.c_str());
}

std::string csvNotWrittenText(const std::string& reason) {
  return format(pickText("No se escribió el archivo CSV: %s", "CSV文件未写入：%s", "The CSV file was not written: %s"),
                reason.c_str());
}

std::string deviceLabel(const ArchiveDevice& d) {
  std::string t = d.identified() ? d.address : notIdentifiedText(d.address);
  for (const std::string& part : {deviceBytesShown(d.firmware), d.mac, deviceBytesShown(d.deviceId)})
    if (!part.empty()) t += "  " + part;
  return t;
}

std::string notIdentifiedText(const std::string& address) {
  return format(pickText("%s (no identificado)", "%s（未识别）", "%s (not identified)"), address.c_str());
}

std::string recordsDifferText(size_t count) {
  return format(pickText("%zu registros difieren de lo que guarda el archivo; vea Conflictos",
                         "%zu 条记录与档案中已有的不同；请查看“冲突”",
                         "%zu records differ from what the archive holds; see Conflicts"),
                count);
}

const char* importRecordsText() { return pickText("Importar registros…", "导入记录…", "Import Records…"); }

std::string importedText(size_t read, size_t added, size_t differing) {
  return format(pickText("%zu registros leídos: %zu nuevos en el archivo, %zu difieren (vea Conflictos)",
                         "已读取 %zu 条记录：%zu 条新记录存入档案，%zu 条不同（请查看“冲突”）",
                         "%zu records read: %zu new in the archive, %zu differ (see Conflicts)"),
                read, added, differing);
}

const char* withConflictsText() { return pickText("Incluir conflictos", "包括冲突", "Include conflicts"); }

std::string conflictsCountText(int64_t count) {
  return format(pickText("Conflictos: %lld", "冲突：%lld", "Conflicts: %lld"), static_cast<long long>(count));
}

const char* mergeIntoText() { return pickText("Fusionar con…", "合并到…", "Merge into…"); }

std::string mergedText(size_t added, size_t differing) {
  return format(pickText("Fusionado: %zu registros añadidos, %zu en Conflictos", "已合并：新增 %zu 条记录，%zu 条列入“冲突”",
                         "Merged: %zu records added, %zu in Conflicts"),
                added, differing);
}

std::string downloadsWaitingText(const std::string& devices) {
  return format(pickText("Descargas en espera del archivo de registros (se guardarán en cuanto se pueda): %s",
                         "以下设备的下载正在等待写入记录档案（可写入时即保存）：%s",
                         "Downloads waiting for the records archive (stored as soon as it can be written): %s"),
                devices.c_str());
}

std::string spoolNotWrittenText(const std::string& reason) {
  return format(pickText("La descarga no se pudo guardar en espera del archivo (%s); se guarda solo mientras el programa siga abierto",
                         "下载无法暂存以待写入档案（%s）；仅在程序运行期间保留",
                         "The download could not be kept on disk for the archive (%s); it is kept only while the program runs"),
                reason.c_str());
}

std::string spoolUnreadableText(const std::string& path) {
  return format(pickText("%s no es una descarga legible; se dejó aparte sin guardarla", "%s 不是可读取的下载，已另行保留，未写入档案",
                         "%s is no readable download; it was set aside, not stored"),
                path.c_str());
}

}  // namespace tarvo

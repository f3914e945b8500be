/*
 * Supplies the archive's messages in Spanish, Chinese or English through pickText. The functions
 * that take a reason or a path put it into the chosen text with format, so the placeholders must
 * agree in type and order across the three languages.
 */
#include "archive/ArchiveTexts.h"

#include "app/Texts.h"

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

// The row count is a size_t and comes first, hence %zu before %s in each translation.
std::string csvWrittenText(size_t rows, const std::string& path) {
  return format(pickText("%zu registros exportados a %s", "已导出 %zu 条记录到 %s", "%zu records exported to %s"), rows,
                path.c_str());
}

std::string csvNotWrittenText(const std::string& reason) {
  return format(pickText("No se escribió el archivo CSV: %s", "CSV文件未写入：%s", "The CSV file was not written: %s"),
                reason.c_str());
}

}  // namespace tarvo

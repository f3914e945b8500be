#include "livepage/ProgressLine.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "app/Texts.h"

namespace tarvo {

namespace {
std::mutex g_noteMutex;
std::map<const void*, ProgressNote> g_notes;  // guarded by g_noteMutex; one per page at most
}  // namespace

void noteProgress(const ProgressNote& note) {
  std::lock_guard<std::mutex> lock(g_noteMutex);
  g_notes[note.owner] = note;
}

ProgressNote progressNote(const void* owner) {
  std::lock_guard<std::mutex> lock(g_noteMutex);
  auto it = g_notes.find(owner);
  return it == g_notes.end() ? ProgressNote{} : it->second;
}

void forgetProgress(const void* owner) {
  std::lock_guard<std::mutex> lock(g_noteMutex);
  g_notes.erase(owner);
}

std::string progressText(const ProgressNote& n) {
  switch (n.work) {
    case ProgressWork::None:
      return {};
    case ProgressWork::Receiving:
      return format(pickText("Recibiendo registros de %s: %s de %s", "正在从 %s 接收记录：%s / %s",
                             "Receiving records from %s: %s of %s"),
                    n.host.c_str(), groupedNumber(n.done).c_str(), groupedNumber(n.total).c_str());
    case ProgressWork::WritingWorkbook:
      return pickText("Escribiendo el libro de cálculo…", "正在写入工作簿…", "Writing the workbook…");
    case ProgressWork::WritingText:
      return pickText("Escribiendo el archivo de texto…", "正在写入文本文件…", "Writing the text file…");
    case ProgressWork::SendingSystem: {
      const int percent = n.total > 0 ? static_cast<int>(std::min<int64_t>(n.done, n.total) * 100 / n.total) : 0;
      return format(pickText("Enviando la imagen del sistema: %d %%", "正在发送系统镜像：%d%%",
                             "Sending the system image: %d %%"),
                    percent);
    }
    case ProgressWork::SavingBackground:
      return format(pickText("Guardando el fondo del canal %d…", "正在保存通道%d背景…",
                             "Saving the background of channel %d…"),
                    n.channel);
  }
  return {};
}

}  // namespace tarvo

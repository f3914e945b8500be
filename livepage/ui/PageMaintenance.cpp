#include "livepage/ui/PageMaintenance.h"

#include <QTimer>

#include "app/ui/Operator.h"
#include "app/ui/SlotTableAccess.h"
#include "app/Texts.h"
#include "files/AtomicFile.h"
#include "files/FileError.h"
#include "link/Requests.h"
#include "link/UploadSource.h"
#include "app/ui/CProgressBar.h"
#include "livepage/LiveTexts.h"
#include "livepage/ProcessCtrl.h"
#include "livepage/ProgressLine.h"

namespace tarvo {

namespace {

const char* titleT() { return pickText("Advertencia", "提示", "Warning"); }
const char* textM1() { return pickText("La red esta desconectada!", "网络未连接！", "The network disconnect!"); }
const char* textM2() { return pickText("No se pudo cargar el archivo!", "打开文件失败！", "Open File Failed!"); }
const char* textM3() { return pickText("No se pudo cargar el archivo!", "打开文件失败！", "Open file failed!"); }

// Bare line feeds become CR LF, as a text-mode write stores them.
Bytes toCrLf(ByteView data) {
  Bytes out;
  out.reserve(data.size + data.size / 16);
  for (size_t i = 0; i < data.size; ++i) {
    if (data.data[i] == '\n') out.push_back('\r');
    out.push_back(data.data[i]);
  }
  return out;
}

}  // namespace

bool refuseWhileUploading(const UploadGate* gate) {
  std::optional<UploadGate::Running> running = gate ? gate->running() : std::nullopt;
  if (!running) return false;
  theOperator().info(uploadRunningText(running->kind, running->percent), Modality::System);
  return true;
}

PageMaintenance::PageMaintenance(PageContext& page, UploadGate& uploads)
    : page_(page), gate_(uploads), idle_(new QTimer(this)) {
  idle_->setSingleShot(true);
  connect(idle_, &QTimer::timeout, this, &PageMaintenance::uploadIdle);
}

PageMaintenance::~PageMaintenance() = default;

void PageMaintenance::onEraseRecord() {
  if (!theOperator().question(titleT(),
                              pickText("Esta usted seguro de borrar el historial de conteo?", "确定删除记录吗?",
                                       "Are you sure to delete record ?"),
                              Modality::System))
    return;
  if (page_.slotConnected()) eraseRecords(*page_.sender());
}

void PageMaintenance::onRestartDevice() {
  if (!page_.slotConnected()) return theOperator().info(textM1(), Modality::System);
  if (!theOperator().question(titleT(),
                              pickText("Seguro que reiniciar el dispositivo?", "确定要重启设备吗?",
                                       "Are you sure to reboot device?"),
                              Modality::System))
    return;
  if (page_.slotConnected()) restartDevice(*page_.sender());
}

void PageMaintenance::onRestoreFactory() {
  if (!page_.slotConnected()) return theOperator().info(textM1(), Modality::System);
  if (!theOperator().question(titleT(),
                              pickText("Estas seguro de resetear a configuración de fabrica?", "确定恢复出厂设置吗?",
                                       "Are you Sure to restore factory setting ?"),
                              Modality::System))
    return;
  if (page_.slotConnected()) restoreFactory(*page_.sender());
}

void PageMaintenance::onUpdateSystem() { startUpload(UploadKind::System); }
void PageMaintenance::onUpdateShell() { startUpload(UploadKind::Script); }

void PageMaintenance::startUpload(UploadKind kind) {
  if (!page_.slotConnected()) return theOperator().info(textM1(), Modality::System);
  // One upload per device: a second one would take the device from the running one.
  if (refuseWhileUploading(&gate_)) return;
  bool system = kind == UploadKind::System;
  std::optional<std::string> path =
      theOperator().openFile(system ? "All File(*.bin)|*.bin||" : "All File(*.sh)|*.sh||", system ? "*.bin" : "*.sh");
  if (!path) return theOperator().info(textM2(), Modality::System);
  // Opened, not read: the receive thread reads each block as it sends it, so neither this
  // thread nor memory carries the file.
  std::shared_ptr<const UploadSource> data = openUploadFile(*path);
  if (!data) return theOperator().info(textM2(), Modality::Window);
  // Uploads announce a signed 32-bit length; larger files cannot be sent.
  if (data->size() > 0x7FFFFFFF) return theOperator().info(textM2(), Modality::Window);
  if (!page_.slotConnected()) return;  // nothing announced: nothing to hold the device for
  auto length = static_cast<int32_t>(data->size());
  uint64_t ticket = gate_.claim(kind, std::move(data));
  if (ticket == 0) {
    refuseWhileUploading(&gate_);
    return;
  }
  // A link that went down meanwhile takes no announce; the watch below then gives the upload up.
  if (sendUploadAnnounce(*page_.sender(), static_cast<uint32_t>(kind), length) != 1) gate_.notAnnounced(ticket);
  if (system) {
    g_processCtrl.set(0, length, 0, 50);
    noteSending(0, length);
    openProgressWindow(&page_);
  }
  watchUpload(ticket);
}

void PageMaintenance::watchUpload(uint64_t ticket) {
  watched_ = ticket;
  writing_ = false;
  idle_->start(pageTimings().uploadIdleMs);
}

void PageMaintenance::uploadIdle() {
  std::optional<UploadKind> kind = gate_.kindOf(watched_);
  if (!kind) return;  // over already
  if (writing_) {
    // Every byte went out: the device may be writing its image, which must not be cut short. The
    // claim stays, so the result is still shown when it comes; a new press may take the device.
    gate_.stopRefusing(watched_);
  } else {
    gate_.release(watched_);
  }
  if (*kind == UploadKind::System) closeProgressWindow(&page_);
  if (writing_) {
    theOperator().info(pickText("El equipo aún no ha informado el resultado de la actualización; puede que aún la "
                                "esté grabando: no apague el equipo.",
                                "设备尚未报告升级结果，可能仍在写入：请勿关闭设备电源。",
                                "The device has not reported the result of the update yet; it may still be writing "
                                "it: do not switch the device off."),
                       Modality::System);
    return;
  }
  theOperator().info(pickText("El equipo no responde; la actualizacion se ha cancelado.", "设备没有应答，升级已中止。",
                              "The device stopped answering; the update was abandoned."),
                     Modality::System);
}

void PageMaintenance::onLoadLog() {
  if (!page_.slotConnected()) return theOperator().info(textM1(), Modality::System);
  std::tm t = theOperator().now();
  std::string name =
      format("Log-%d-%d-%d-%d-%d-%d.txt", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::optional<std::string> path = theOperator().saveFile(name, "txt Files (*.txt)|*.txt|All Files (*.*)|*.*||");
  if (!path) return theOperator().info(textM3(), Modality::System);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    logPath_ = *path;
  }
  requestLog(*page_.sender());
}

void PageMaintenance::onLog(ByteView payload) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    path = logPath_;
  }
  if (path.empty()) return;  // no Load log was asked for on this page
  Bytes text = toCrLf(payload);
  int err = 0;
  if (writeFileAtomically(path, text.data(), text.size(), &err)) return;
  std::string message =
      withFileError(format("%s %s",
                           pickText("No se pudo escribir el archivo:", "无法写入文件:", "Could not write the file:"),
                           path.c_str()),
                    err);
  page_.onUi([&] { theOperator().info(message, Modality::System); });
}

void PageMaintenance::onEraseResult(int32_t result) {
  const char* text = result == 1
                         ? pickText("El registro fue eliminado con exito", "清空记录成功", "Delete record succeed.")
                         : pickText("El regitro eliminado sin exito", "清空记录失败", "Delete record failed.");
  page_.onUi([&] { theOperator().info(text, Modality::System); });
}

bool PageMaintenance::uploadHeld() const { return gate_.current() != 0; }

void PageMaintenance::noteSending(int64_t sent, int64_t total) {
  ProgressNote n;
  n.owner = &page_;
  n.work = ProgressWork::SendingSystem;
  n.done = sent;
  n.total = total;
  noteProgress(n);
}

void PageMaintenance::onUploadProgress(UploadKind kind, uint64_t ticket, int32_t bytesSent, int32_t total) {
  if (kind == UploadKind::System) noteSending(bytesSent, total);  // read by the window ten times a second
  bool allSent = bytesSent >= total;
  page_.onUi([this, ticket, allSent] {
    // Only the watched upload moves the timer; once writing, acknowledgements do not shorten the wait.
    if (ticket != watched_ || !gate_.holds(ticket) || writing_) return;
    writing_ = allSent;
    idle_->start(allSent ? pageTimings().uploadResultWaitMs : pageTimings().uploadIdleMs);
  });
}

void PageMaintenance::onUploadFinished(UploadKind kind, int32_t result) {
  const char* text = nullptr;
  if (kind == UploadKind::System) {
    pageNotify(0);
    text = result == 1
               ? pickText("Actualizacion del sistema exitosa por favor espere que el equipo se reinicie",
                          "更新系统成功，请等待设备重启！", "Update system success, Please Wait Device Restart!")
           : result == 0 ? pickText("Acutializacion del sistema sin exito", "更新系统失败！", "Update system failed!")
           : result == -1 ? pickText("Error de versión!", "版本错！", "Version error!")
                          : pickText("Acutializacion del sistema sin exito", "更新系统失败！", "Update system failed!");
  } else {
    text = result == 1 ? pickText("La actualización de guiones de éxito", "更新脚本成功", "Update Shell success")
                       : pickText("Actualizar el guión falla", "更新脚本失败", "Update Shell failed!");
  }
  page_.onUi([&] {
    idle_->stop();
    writing_ = false;
    theOperator().info(text, Modality::System);
  });
}

void PageMaintenance::pageNotify(int argument) {
  page_.onUi([&] {
    if (argument == 0) {
      closeProgressWindow(&page_);
    } else if (argument == 1) {
      if (closeProgressWindow(&page_))
        theOperator().info(pickText("Actualizacion CH1 fondo faild!", "更新通道1背景失败！",
                                    "Update CH1 Background Faild!"),
                           Modality::System);
    } else if (argument == 2) {
      moveProgressWindow();
    }
  });
}

}  // namespace tarvo

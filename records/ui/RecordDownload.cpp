#include "records/ui/RecordDownload.h"

#include "app/ui/Operator.h"
#include "app/Texts.h"
#include "app/ui/UiThread.h"
#include "files/FileError.h"
#include "link/Requests.h"
#include "link/Trace.h"
#include "app/ui/CProgressBar.h"
#include "livepage/ProcessCtrl.h"
#include "records/CountRecord.h"
#include "records/TextRecordWriter.h"
#include "records/XlsxRecordWriter.h"

namespace tarvo {

namespace {

const char* textM1() { return pickText("La red esta desconectada!", "网络未连接！", "The network disconnect!"); }
const char* textM2() { return pickText("No se pudo cargar el archivo!", "打开文件失败！", "Open file failed!"); }
const char* textM3() { return pickText("Descarga de registro exitosa", "下载记录完成", "Download is done!"); }
const char* textNoServer() {
  return pickText("Failed Excel server fallido", "创建Excel服务失败!", "Create Excel Server Failed");
}

const char* textLost() {
  return pickText("El equipo se desconectó antes de que llegaran los registros; no se guardó nada.",
                  "记录传来之前设备已失去联系，未保存任何内容。",
                  "The device went away before the records came; nothing was saved.");
}

std::string writeFailed(const std::string& path, int err) {
  return withFileError(format(pickText("No se pudo escribir el archivo: %s", "无法写入文件：%s",
                                       "Could not write the file: %s"),
                              path.c_str()),
                       err);
}

std::string shortNotice(const RecordWriteResult& r) {
  return format(pickText("El equipo envio %zu de %zu registros; se guardaron los %zu recibidos.",
                         "设备只发送了 %zu 条记录（共 %zu 条），已保存收到的 %zu 条。",
                         "The device sent %zu of %zu records; the %zu received were saved."),
                r.recordsWritten, r.recordsExpected, r.recordsWritten);
}

}  // namespace

RecordDownload::RecordDownload(PageContext& page) : page_(page) {}

int RecordDownload::recordFormat() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recordFormat_;
}

std::string RecordDownload::recordPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recordPath_;
}

void RecordDownload::onDownloadPressed(int format) {
  if (!page_.slotConnected()) return theOperator().info(textM1(), Modality::System);
  std::tm t = theOperator().now();
  const bool workbook = format == 1;
  std::string name = tarvo::format(workbook ? "Records-%d-%d-%d-%d-%d-%d.xlsx" : "Records-%d-%d-%d-%d-%d-%d.txt",
                                   t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::optional<std::string> path =
      theOperator().saveFile(name, workbook ? "excel Files (*.xlsx)|*.xlsx|All Files (*.*)|*.*||"
                                            : "txt Files (*.txt)|*.txt|All Files (*.*)|*.*||");
  if (!path) return theOperator().info(textM2(), Modality::System);
  {
    // Format and path go together: a reply is written as chosen for that path.
    std::lock_guard<std::mutex> lock(mutex_);
    recordFormat_ = workbook ? 1 : 0;
    recordPath_ = *path;
  }
  // In the pause after a drop the slot still reads as connected, but nothing goes out.
  if (PacketSender* s = page_.sender(); s && requestRecords(*s) != 1) theOperator().info(textLost(), Modality::System);
}

void RecordDownload::onRecords(ByteView payload, int32_t recordNum) { write(payload, recordNum, nullptr); }

void RecordDownload::onRecordsTaken(Bytes&& payload, int32_t recordNum) {
  write(ByteView(payload), recordNum, &payload);
}

void RecordDownload::write(ByteView payload, int32_t recordNum, Bytes* owned) {
  int format;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    format = recordFormat_;
    path = recordPath_;
  }
  // A reply nobody on this page asked for has nowhere to go.
  if (path.empty()) return trace("records reply without a chosen file dropped");
  if (format == 1)
    writeWorkbook(path, payload, recordNum, owned);
  else
    writeText(path, payload, recordNum, owned);
}

void RecordDownload::openWindow(int32_t recordNum) {
  const int32_t n = recordNum > 0 ? recordNum : 0;
  bool owns = false;
  page_.onUi([&] {
    if (!progressWindowOpen()) {
      g_processCtrl.minV = 0;
      g_processCtrl.maxV = n > INT32_MAX - 3 ? INT32_MAX : n + 3;  // a record count near the limit must not wrap
      g_processCtrl.curPos = 0;
      openProgressWindow(&page_);
    }
    owns = progressWindowOwnedBy(&page_);
  });
  ownsWindow_ = owns;
}

void RecordDownload::closeWindow() {
  if (ownsWindow_) page_.onUi([this] { closeProgressWindow(&page_); });
  ownsWindow_ = false;
}

void RecordDownload::note(ProgressWork work, int64_t done, int64_t total) {
  // Another work holding the window keeps its bar and its line.
  if (!ownsWindow_) return;
  ProgressNote n;
  n.owner = &page_;
  n.work = work;
  n.done = done;
  n.total = total;
  if (work == ProgressWork::Receiving) n.host = page_.archiveDevice().address;
  noteProgress(n);
  if (work == ProgressWork::Receiving) g_processCtrl.curPos = static_cast<int32_t>(std::min<int64_t>(done, INT32_MAX));
}

void RecordDownload::onRecordsArriving(size_t have, size_t length, int32_t recordNum) {
  if (recordPath().empty()) return;  // dropped when it has come: nothing to show
  if (have == 0) openWindow(recordNum);
  note(ProgressWork::Receiving, static_cast<int64_t>(have / CountRecord::SIZE),
       static_cast<int64_t>(length / CountRecord::SIZE));
}

void RecordDownload::onRecordsLost(RecordLoss) {
  // The file chosen for it is left as it was; a reply that still comes is dropped by the link.
  closeWindow();
  tell(textLost());
}

void RecordDownload::archive(ByteView payload, int32_t recordNum, Bytes* owned) {
  // Handed to the archive's own thread: the operator's messages need not wait for it.
  // A download given up because the program is closing is not archived either.
  page_.archiveRecords(payload, recordNum);
  // Written and spooled: the "Download is done!" that follows may stand for minutes, and the
  // archive reads the records back from its spool meanwhile.
  if (owned) Bytes().swap(*owned);
}

void RecordDownload::tell(const std::string& text) {
  page_.onUi([&] { theOperator().info(text, Modality::System); });
}

void RecordDownload::finish(const std::string& path, const RecordWriteResult& r, ByteView payload, int32_t recordNum,
                            Bytes* owned) {
  closeWindow();
  if (r.status == RecordWriteResult::Status::Abandoned) return;
  archive(payload, recordNum, owned);
  if (!r.ok()) return tell(writeFailed(path, r.error));
  tell(textM3());
  if (r.shortPayload()) tell(shortNotice(r));
}

void RecordDownload::writeText(const std::string& path, ByteView payload, int32_t recordNum, Bytes* owned) {
  RecordWriteOptions options;
  options.func = page_.config().func;
  options.stop = uiShuttingDown;
  // The text writer opens no window of its own; the one its receiving opened says what it does now.
  note(ProgressWork::WritingText);
  if (ownsWindow_) options.progress = [](int row) { g_processCtrl.curPos = row; };
  finish(path, writeTextRecords(path, payload, recordNum, options), payload, recordNum, owned);
}

void RecordDownload::writeWorkbook(const std::string& path, ByteView payload, int32_t recordNum, Bytes* owned) {
  XlsxRecordWriter writer(path);
  if (!writer.setUp().ok()) closeWindow();  // the window the receiving opened
  if (writer.setUp().status == RecordWriteResult::Status::CreateFailed) return tell(textNoServer());
  if (!writer.setUp().ok()) return tell(writeFailed(path, writer.setUp().error));

  const int32_t n = recordNum > 0 ? recordNum : 0;
  g_processCtrl.minV = 0;
  g_processCtrl.maxV = n > INT32_MAX - 3 ? INT32_MAX : n + 3;  // a record count near the limit must not wrap
  g_processCtrl.curPos = 0;
  if (!ownsWindow_) openWindow(recordNum);
  note(ProgressWork::WritingWorkbook);
  RecordWriteOptions options;
  options.func = page_.config().func;
  // Closing the window gives a workbook being filled up at once: a large one would keep the
  // program open for seconds. The older file at the path stays as it was.
  options.stop = uiShuttingDown;
  // The row only: the open window moves its bar to it by itself, this thread never waits for it.
  options.progress = [](int row) { g_processCtrl.curPos.store(row, std::memory_order_relaxed); };
  finish(path, writer.write(payload, recordNum, options), payload, recordNum, owned);
}

}  // namespace tarvo

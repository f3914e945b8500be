#pragma once
// The record download of a live page: the button, and writing reply 17 to the chosen file.
#include <QObject>
#include <mutex>
#include <string>

#include "livepage/PageContext.h"
#include "livepage/ProgressLine.h"
#include "link/RecordSink.h"
#include "records/RecordWriter.h"

namespace tarvo {

class RecordDownload : public QObject, public RecordSink {
  Q_OBJECT
 public:
  explicit RecordDownload(PageContext& page);
  // "Download Record" pressed; `format` is the page's recordFormat (0 txt, 1 excel) as just read.
  void onDownloadPressed(int format);
  // Reply 17, on the slot's receive thread: written in the format and to the path of the last press.
  void onRecords(ByteView payload, int32_t recordNum) override;
  // The same, the reply's buffer freed once the file and the archive's spool entry are written.
  void onRecordsTaken(Bytes&& payload, int32_t recordNum) override;
  // Part of reply 17 has come (receive thread): the progress window opens and says how many records.
  void onRecordsArriving(size_t have, size_t length, int32_t recordNum) override;
  // The link ended, or the reply had not begun in time (receive thread): the operator is told.
  void onRecordsLost(RecordLoss why) override;

  int recordFormat() const;
  std::string recordPath() const;

 private:
  // `owned`, when given, holds the payload's bytes and is emptied as soon as they are archived.
  void write(ByteView payload, int32_t recordNum, Bytes* owned);
  void writeText(const std::string& path, ByteView payload, int32_t recordNum, Bytes* owned);
  void writeWorkbook(const std::string& path, ByteView payload, int32_t recordNum, Bytes* owned);
  // How each writer ends: its window closed, the download archived unless given up, the operator told.
  void finish(const std::string& path, const RecordWriteResult& r, ByteView payload, int32_t recordNum, Bytes* owned);
  void tell(const std::string& text);
  // Opens the progress window for a reply of `recordNum` records, unless another work holds it.
  void openWindow(int32_t recordNum);
  void closeWindow();
  void note(ProgressWork work, int64_t done = 0, int64_t total = 0);
  void archive(ByteView payload, int32_t recordNum, Bytes* owned);

  PageContext& page_;
  // Written by the UI thread at a press, read by the receive thread when the reply comes.
  mutable std::mutex mutex_;
  int recordFormat_ = 0;
  std::string recordPath_;
  // The receive thread's own: whether the progress window it opened for this reply is this page's.
  bool ownsWindow_ = false;
};

}  // namespace tarvo

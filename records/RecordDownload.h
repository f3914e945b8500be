#pragma once
// The record download of a live page: the button, and writing reply 17 to the chosen file.
#include <QObject>

#include "livepage/PageContext.h"
#include "records/RecordSink.h"

namespace tarvo {

class RecordDownload : public QObject, public RecordSink {
  Q_OBJECT
 public:
  explicit RecordDownload(PageContext& page);
  // "Download Record" pressed; `format` is the page's recordFormat (0 txt, 1 excel) as just read.
  void onDownloadPressed(int format);
  void onRecords(ByteView payload, int32_t recordNum) override;

 private:
  PageContext& page_;
};

}  // namespace tarvo

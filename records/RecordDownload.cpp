/*
 * Keeps a reference to the page, which must outlive this object.
 */
#include "records/RecordDownload.h"

namespace tarvo {

RecordDownload::RecordDownload(PageContext& page) : page_(page) {}

void RecordDownload::onDownloadPressed(int) {}

void RecordDownload::onRecords(ByteView, int32_t) {}

}  // namespace tarvo

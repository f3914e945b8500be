/*
 * Submits records together with the device and link identity current at the call; without a feed
 * nothing happens.
 */
#include "livepage/PageContext.h"

#include "archive/ArchiveFeed.h"

namespace tarvo {

void PageContext::archiveRecords(ByteView payload, int32_t recordNum) {
  if (ArchiveFeed* feed = archiveFeed()) feed->submit(archiveDevice(), linkIdentity(), payload, recordNum);
}

}  // namespace tarvo

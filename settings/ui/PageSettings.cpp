#include "settings/ui/PageSettings.h"

#include "app/ui/Operator.h"
#include "factorytest/ui/CTest.h"
#include "link/DeviceText.h"
#include "settings/ui/CParamSetting.h"
#include "app/ui/CurrentSlot.h"
#include "settings/NetworkParamRecord.h"
#include "settings/ParamRecord.h"

namespace tarvo {

PageSettings::PageSettings(PageContext& page) : page_(page) {}
PageSettings::~PageSettings() = default;

void PageSettings::showParamSetting() {
  currentSlotIndex = page_.slotIndex();
  // A window of its own, parented to the page so it is a secondary window of the program.
  if (!paramSetting_) paramSetting_ = std::make_unique<CParamSetting>(page_.widget());
  paramSetting_->show();
  paramSetting_->raise();
}

void PageSettings::showSystemTest() {
  currentSlotIndex = page_.slotIndex();
  if (!test_) test_ = std::make_unique<CTest>(page_.widget());
  test_->show();
  test_->raise();
}

void PageSettings::onNetworkParamsWritten(ByteView) {
  page_.onUi([] { theOperator().info(networkSetSucceededText(), Modality::System); });
}

void PageSettings::onNetworkParams(ByteView payload) {
  // Decoded here from the receive buffer; the page only ever sees this copy, on its own thread.
  NetworkParamRecord record = NetworkParamRecord::decode(payload);
  page_.onUi([&] {
    if (paramSetting_) paramSetting_->fillNetwork(record);
  });
}

void PageSettings::onParamsWritten(ByteView) {
  page_.onUi([] { theOperator().info(paramSetSucceededText(), Modality::System); });
}

void PageSettings::onParamRecord(ByteView payload) {
  ParamRecord record = ParamRecord::fromPayload(payload);
  // Stored and shown on the UI thread, where every Set runs, so no Set sees half of it.
  page_.onUi([&] {
    if (paramSetting_) paramSetting_->fillParamRecord(record);
  });
}

}  // namespace tarvo

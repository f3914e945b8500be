/*
 * Holds a reference to its live page, which must outlive it.
 */
#include "settings/PageSettings.h"

namespace tarvo {

PageSettings::PageSettings(PageContext& page) : page_(page) {}
void PageSettings::showParamSetting() {}
void PageSettings::showSystemTest() {}

}  // namespace tarvo

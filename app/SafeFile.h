#pragma once
// Files the operator asked for are written beside the target and renamed over
// it only when complete: a failure leaves the previous file as it was.
#include <string>

#include "link/Bytes.h"

namespace tarvo {

bool writeFileReplacing(const std::string& path, ByteView data);
// Bare line feeds become CR LF, as a text-mode write stores them.
Bytes toCrLf(ByteView data);

}  // namespace tarvo

#pragma once
// The link's sockets are the platform room's: the same calls on Linux and Windows.
#include "platform/Socket.h"

namespace tarvo {

using platform::TcpSocket;

}  // namespace tarvo

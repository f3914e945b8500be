#pragma once
// Camera transfer state kept per connection by the receive thread.
namespace tarvo {

struct CameraLinkState {};

}  // namespace tarvo

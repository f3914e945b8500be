#pragma once
// Camera scenes, picture transfers, camera parameters and background save.
namespace tarvo::sim {

struct CameraSim {
  void linkClosed() {}
};

}  // namespace tarvo::sim

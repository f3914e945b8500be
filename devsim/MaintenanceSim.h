#pragma once
// Log, erase, restart, factory reset and the two upgrades.
namespace tarvo::sim {

struct MaintenanceSim {};

}  // namespace tarvo::sim

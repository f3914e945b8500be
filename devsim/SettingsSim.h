#pragma once
// The network and parameter records, and the test commands received.
namespace tarvo::sim {

struct SettingsSim {};

}  // namespace tarvo::sim

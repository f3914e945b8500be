#pragma once
// The record log.
namespace tarvo::sim {

struct RecordSim {};

}  // namespace tarvo::sim

#pragma once
// Camera scenes, picture transfers, camera parameters and background save.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "link/Bytes.h"

namespace tarvo::sim {

struct CameraSim {
  // What the device is like; tests and the demo may change these before connecting.
  int blockSize = 16 * 1024;              // data bytes per picture block
  int auxWidth = 352, auxHeight = 288;    // w x h of the auxiliary images and overlay frames
  int viewLine1Y = 96, viewLine2Y = 190;  // count lines in 352 x 288 view coordinates
  int32_t cameraParamResult = 1;          // final result of a complete camera-parameter upload
  int extraUploadAcks = 0;                // acknowledgements after the last byte, before the final reply
  enum class Background { Success, Failure, Timeout };
  Background backgroundOutcome = Background::Success;
  int backgroundStep = 40;           // progress per poll
  int backgroundReplyDelayMs = 200;  // the device takes its time between progress reports
  std::array<std::optional<std::string>, 2> paramNames{std::string("SIM-CH1"), std::nullopt};

  // Scene time: one step per picture transfer started, so scenes are repeatable for a seed.
  uint64_t frameIndex = 0;

  // When above 0 the scene repeats after this many transfers and each transfer is drawn only
  // once, then served from memory: a benchmark then measures the link, not the drawing.
  int repeatAfter = 0;
  std::map<std::tuple<uint32_t, int16_t, uint64_t>, std::pair<Bytes, Bytes>> drawn;  // head, data

  // Overlay frames come from the camera at its frame rate: a request that comes sooner waits
  // for the next frame, so a recording of 10 s holds 10 s of frames. 0 serves them at once.
  int overlayPeriodMs = 40;
  std::array<std::chrono::steady_clock::time_point, 2> nextOverlay{};

  // The one picture transfer in progress on the link, and the requests waiting behind it.
  struct Transfer {
    uint32_t code = 0;
    int16_t channel = 0;
    Bytes data;
    int lastBlockSent = 0;  // 0: only the head went out
    int blocks = 0;         // data blocks in all
  };
  std::optional<Transfer> active;
  std::deque<std::pair<uint32_t, int16_t>> pending;

  struct Upload {
    bool running = false;
    int32_t announced = 0;
    Bytes received;
    int extraAcksLeft = 0;
  };
  std::array<Upload, 2> uploads;

  struct Save {
    bool running = false;
    int32_t position = 0;
    int32_t countdown = 0;
  };
  std::array<Save, 2> saves;

  // Counters tests read back.
  int transfersCompleted = 0;
  int noticesSent = 0;

  void linkClosed() {
    active.reset();
    pending.clear();
    uploads = {};
    saves = {};
  }
};

}  // namespace tarvo::sim

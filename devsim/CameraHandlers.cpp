// Camera scenes, picture transfers, camera parameters and background save.
//
// The scenes: a tiled floor seen from above with round heads walking through
// the doorway. A dark band lies along the top edge and a bright marker in the
// bottom-left corner, so a picture shown upside down or mirrored is obvious.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <opencv2/imgproc.hpp>

#include "devsim/SimDevice.h"
#include "livepage/CameraRecords.h"

namespace tarvo::sim {

namespace {

using Out = std::vector<Reply>;
constexpr int FW = 960, FH = 576;
constexpr int PEOPLE = 3;

// The floor of a channel: tiles with seeded grain. Made once per seed and channel.
const cv::Mat& floorTexture(uint32_t seed, int channel) {
  static std::mutex m;
  static std::map<std::pair<uint32_t, int>, cv::Mat> cache;
  std::lock_guard<std::mutex> lock(m);
  cv::Mat& f = cache[{seed, channel}];
  if (f.empty()) {
    f.create(FH, FW, CV_8UC1);
    cv::RNG rng(static_cast<uint64>(seed) * 7919u + static_cast<uint64>(channel) * 104729u + 1u);
    cv::Mat grain(FH, FW, CV_8UC1);
    rng.fill(grain, cv::RNG::UNIFORM, 0, 24);
    int tile = 64 + 16 * channel;
    for (int y = 0; y < FH; ++y)
      for (int x = 0; x < FW; ++x)
        f.at<uint8_t>(y, x) = static_cast<uint8_t>(((x / tile + y / tile) % 2 ? 118 : 96) + grain.at<uint8_t>(y, x));
    f.rowRange(0, 48) *= 0.35;                                                     // the dark band along the top
    cv::rectangle(f, cv::Rect(24, FH - 88, 64, 64), cv::Scalar(250), cv::FILLED);  // marker, bottom left
    cv::rectangle(f, cv::Rect(40, FH - 72, 16, 16), cv::Scalar(10), cv::FILLED);
  }
  return f;
}

struct Person {
  double x, y;  // centre, 960 x 576 frame coordinates
  int radius;
  int direction;  // 1 walks down the picture, 2 walks up
  int counter;
};

std::vector<Person> peopleAt(uint32_t seed, int channel, uint64_t frame) {
  std::vector<Person> people;
  std::mt19937 rng(seed * 31u + static_cast<uint32_t>(channel));
  for (int k = 0; k < PEOPLE; ++k) {
    double lane = 180.0 + 290.0 * k + std::uniform_int_distribution<int>(-40, 40)(rng);
    double speed = 5.0 + std::uniform_int_distribution<int>(0, 6)(rng);
    double phase = std::uniform_int_distribution<int>(0, 775)(rng);
    int radius = 40 + std::uniform_int_distribution<int>(0, 14)(rng);
    int dir = (k + channel) % 2 ? 2 : 1;
    double span = FH + 200.0;
    double s = std::fmod(phase + speed * static_cast<double>(frame), span) - 100.0;
    double y = dir == 1 ? s : FH - s;
    people.push_back({lane + 25.0 * std::sin((static_cast<double>(frame) + phase) / 17.0), y, radius, dir,
                      static_cast<int>((frame + static_cast<uint64_t>(k) * 5) % 16)});
  }
  return people;
}

// One grey 960 x 576 frame; `shift` moves the heads sideways (the second camera of the pair).
cv::Mat renderFrame(uint32_t seed, int channel, uint64_t frame, int shift) {
  cv::Mat img = floorTexture(seed, channel).clone();
  for (const Person& p : peopleAt(seed, channel, frame)) {
    cv::Point c(static_cast<int>(p.x) + shift, static_cast<int>(p.y));
    cv::ellipse(img, c + cv::Point(0, 8), cv::Size(p.radius + 34, p.radius + 10), 0, 0, 360, cv::Scalar(60), cv::FILLED,
                cv::LINE_AA);
    cv::circle(img, c, p.radius, cv::Scalar(215), cv::FILLED, cv::LINE_AA);
    cv::circle(img, c, p.radius, cv::Scalar(45), 7, cv::LINE_AA);
  }
  return img;
}

Bytes matBytes(const cv::Mat& m) {
  cv::Mat c = m.isContinuous() ? m : m.clone();
  return Bytes(c.data, c.data + c.total() * c.elemSize());
}

cv::Mat scaled(const cv::Mat& frame, int w, int h) {
  cv::Mat out;
  cv::resize(frame, out, cv::Size(w, h), 0, 0, cv::INTER_AREA);
  return out;
}

// Head payload and data of a new transfer.
void makeTransfer(SimDevice& d, uint32_t code, int16_t channel, Bytes& head, Bytes& data) {
  CameraSim& cam = d.camera;
  uint32_t seed = d.options.seed;
  uint64_t f = ++cam.frameIndex;
  int w = cam.auxWidth, h = cam.auxHeight;
  if (code == CMD_CHANNEL_PICTURE) {
    cv::Mat both(FH * 2, FW, CV_8UC1);
    renderFrame(seed, channel, f, 0).copyTo(both.rowRange(0, FH));
    renderFrame(seed, channel, f, 36).copyTo(both.rowRange(FH, FH * 2));
    data = matBytes(both);
    ImageInfo info;
    info.total = static_cast<int32_t>(data.size());
    info.w = w;
    info.h = h;
    info.line1Y = cam.viewLine1Y;
    info.line2Y = cam.viewLine2Y;
    head = info.encode();
    return;
  }
  if (code == CMD_AUX_PICTURE_1) {
    // A depth-like picture: only the heads, bright and soft; drawn at its own size, which is cheap.
    double sx = static_cast<double>(w) / FW, sy = static_cast<double>(h) / FH;
    cv::Mat depth(h, w, CV_8UC1, cv::Scalar(0));  // not Mat::zeros: its shared expression object is set up unguarded
                                                  // when devices draw at once
    for (const Person& p : peopleAt(seed, channel, f))
      cv::ellipse(depth, cv::Point(static_cast<int>(p.x * sx), static_cast<int>(p.y * sy)),
                  cv::Size(static_cast<int>((p.radius + 20) * sx) + 1, static_cast<int>((p.radius + 20) * sy) + 1), 0,
                  0, 360, cv::Scalar(230), cv::FILLED);
    cv::blur(depth, depth, cv::Size(9, 9));
    depth.rowRange(0, std::min(h, 4)) = cv::Scalar(90);  // keeps the top edge recognisable here too
    data = matBytes(depth);
  } else {
    data = matBytes(scaled(renderFrame(seed, channel, f, 0), w, h));
  }
  bool wrongTotal = d.takeFault(Fault::WrongTotal);
  if (wrongTotal) data.resize(data.size() - static_cast<size_t>(w));
  int32_t total = static_cast<int32_t>(data.size());
  if (code == CMD_OVERLAY_FRAME) {
    OverlayHeader o;
    o.total = total;
    o.line1Y = cam.viewLine1Y * h / 288;
    o.line2Y = cam.viewLine2Y * h / 288;
    double sx = static_cast<double>(w) / FW, sy = static_cast<double>(h) / FH;
    int n = 0;
    for (const Person& p : peopleAt(seed, channel, f)) {
      if (p.y < -p.radius || p.y > FH + p.radius) continue;
      TrackRecord& t = o.tracks[static_cast<size_t>(n++)];
      t.direction = p.direction;
      t.state1Counter = p.counter;
      t.state2Counter = p.counter;
      t.boxWidth = static_cast<int16_t>(2 * (p.radius + 30) * sx);
      t.boxHeight = static_cast<int16_t>(2 * (p.radius + 12) * sy);
      t.centreX = static_cast<float>(p.x * sx);
      t.centreY = static_cast<float>(p.y * sy);
    }
    o.n = n;
    head = o.encode();
  } else {
    head.clear();
    put(head, 0, total);
  }
}

// How long the head of an overlay frame waits for the camera's next frame; books that frame.
int overlayWaitMs(CameraSim& cam, int16_t channel) {
  if (cam.overlayPeriodMs <= 0) return 0;
  auto now = std::chrono::steady_clock::now();
  auto& next = cam.nextOverlay[static_cast<size_t>(channel)];
  auto due = std::max(now, next);
  next = due + std::chrono::milliseconds(cam.overlayPeriodMs);
  // Rounded up: the frame never goes out before it is due.
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
  return static_cast<int>(wait.count());
}

// Returns how long the replies have to wait (an overlay frame that is not due yet).
int startTransfer(SimDevice& d, uint32_t code, int16_t channel, Out& out) {
  CameraSim& cam = d.camera;
  int waitMs = code == CMD_OVERLAY_FRAME ? overlayWaitMs(cam, channel) : 0;
  CameraSim::Transfer t;
  t.code = code;
  t.channel = channel;
  Bytes head;
  if (cam.repeatAfter > 0) {
    // For benchmarks, which set no faults: a fault drawn into a kept transfer would come back.
    auto key = std::make_tuple(code, channel, cam.frameIndex % static_cast<uint64_t>(cam.repeatAfter));
    auto it = cam.drawn.find(key);
    if (it == cam.drawn.end()) {
      makeTransfer(d, code, channel, head, t.data);
      cam.drawn[key] = {head, t.data};
    } else {
      ++cam.frameIndex;
      head = it->second.first;
      t.data = it->second.second;
    }
  } else {
    makeTransfer(d, code, channel, head, t.data);
  }
  size_t bs = static_cast<size_t>(std::max(1, cam.blockSize));
  t.blocks = static_cast<int>((t.data.size() + bs - 1) / bs);
  cam.active = std::move(t);
  out.push_back({d.reply(code, head, channel, 0)});
  return waitMs;
}

LinkAction sendDataBlock(SimDevice& d, Out& out) {
  CameraSim& cam = d.camera;
  CameraSim::Transfer& t = *cam.active;
  int k = t.lastBlockSent + 1;
  size_t bs = static_cast<size_t>(std::max(1, cam.blockSize));
  size_t offset = static_cast<size_t>(k - 1) * bs;
  size_t len = std::min(bs, t.data.size() - offset);
  ByteView chunk(t.data.data() + offset, len);
  LinkAction a;
  // A stray copy under a wrong number first; the client must drop it and take the right one.
  // Both go out in one write, as a device would send them back to back.
  Bytes packets;
  if (d.takeFault(Fault::WrongBlock)) packets = d.reply(t.code, chunk, t.channel, static_cast<int16_t>(k + 7));
  Bytes right = d.reply(t.code, chunk, t.channel, static_cast<int16_t>(k));
  packets.insert(packets.end(), right.begin(), right.end());
  out.push_back({std::move(packets)});
  t.lastBlockSent = k;
  if (k == std::max(1, t.blocks / 2) && d.takeFault(Fault::DropMidTransfer)) a.close = true;
  // The block is on the wire; the link goes before its acknowledgement can come back.
  if (!a.close && d.takeFault(Fault::CloseAfterBlock)) a.close = true;
  return a;
}

LinkAction onPictureRequest(SimDevice& d, const PacketHeader& h, ByteView, Out& out) {
  CameraSim& cam = d.camera;
  if (h.channel != 0 && h.channel != 1) return {};
  if (h.requestMark == REQUEST_MARK) {
    LinkAction a;
    if (cam.active) {
      cam.pending.emplace_back(h.code, h.channel);
    } else {
      a.silenceMs = startTransfer(d, h.code, h.channel, out);
    }
    return a;
  }
  if (!cam.active || cam.active->code != h.code || cam.active->channel != h.channel) return {};
  CameraSim::Transfer& t = *cam.active;
  if (h.block != static_cast<int16_t>(t.lastBlockSent)) return {};  // stale or out of step
  if (h.endMark == END_MARK) {
    if (t.lastBlockSent < t.blocks) return {};  // an end before the data was all sent
    ++cam.transfersCompleted;
    Out replies;
    LinkAction a;
    if (t.code == CMD_OVERLAY_FRAME) {
      replies.push_back({d.reply(CMD_FRAME_CYCLE, {}, t.channel)});
      ++cam.noticesSent;
    }
    cam.active.reset();
    if (!cam.pending.empty()) {
      auto next = cam.pending.front();
      cam.pending.pop_front();
      a.silenceMs = startTransfer(d, next.first, next.second, replies);
    }
    // One write for the notice and the next head: a second small write would wait for the
    // client's delayed acknowledgement.
    if (!replies.empty()) {
      Bytes all;
      for (Reply& r : replies) all.insert(all.end(), r.bytes.begin(), r.bytes.end());
      out.push_back({std::move(all)});
    }
    return a;
  }
  if (t.lastBlockSent >= t.blocks) return {};
  return sendDataBlock(d, out);
}

std::string nameFromFile(const Bytes& b) {
  std::string name;
  for (uint8_t ch : b) {
    if (ch == '\n' || ch == '\r' || name.size() == 11) break;
    if (ch < 0x20 || ch > 0x7e) return "PARAM-" + std::to_string(b.size() % 100000);
    name.push_back(static_cast<char>(ch));
  }
  return name.empty() ? "PARAM-" + std::to_string(b.size() % 100000) : name;
}

LinkAction onCameraParamUpload(SimDevice& d, const PacketHeader& h, ByteView p, Out& out) {
  int ch = h.code == CMD_CAMERA_PARAM_CH1 ? 0 : 1;
  CameraSim::Upload& u = d.camera.uploads[static_cast<size_t>(ch)];
  auto finalReply = [&](int32_t result) {
    Bytes r;
    put(r, 0, result);
    out.push_back({d.reply(h.code, r, 0, 0, END_MARK)});
    if (result == 1) d.camera.paramNames[static_cast<size_t>(ch)] = nameFromFile(u.received);
    u = {};
  };
  if (h.block == 0) {  // the announce: accept it
    u = {};
    u.running = true;
    u.announced = p.i32(0);
    u.extraAcksLeft = d.camera.extraUploadAcks;
    pushUploadAck(d, h.code, 0, out);
    return {};
  }
  if (!u.running) return {};
  u.received.insert(u.received.end(), p.data, p.data + p.size);
  if (u.received.size() > static_cast<size_t>(std::max(0, u.announced))) {
    finalReply(0);  // more bytes than announced
  } else if (u.received.size() == static_cast<size_t>(std::max(0, u.announced))) {
    if (u.extraAcksLeft > 0) {
      --u.extraAcksLeft;
      pushUploadAck(d, h.code, h.block, out);
    } else {
      finalReply(d.camera.cameraParamResult);
    }
  } else {
    pushUploadAck(d, h.code, h.block, out);
  }
  return {};
}

LinkAction onBackground(SimDevice& d, const PacketHeader& h, ByteView p, Out& out) {
  if (h.channel != 0 && h.channel != 1) return {};
  CameraSim& cam = d.camera;
  CameraSim::Save& s = cam.saves[static_cast<size_t>(h.channel)];
  if (p.i32(0) == 1) {
    s = {true, 0, 50};
  } else if (s.running) {
    s.position += cam.backgroundStep;
    s.countdown -= cam.backgroundOutcome == CameraSim::Background::Timeout ? 20 : 2;
    if (s.countdown < 0) s.countdown = 0;
    switch (cam.backgroundOutcome) {
      case CameraSim::Background::Success:
        if (s.position >= 200) s.position = 201;
        break;
      case CameraSim::Background::Failure:
        if (s.position >= 100) s.position = -1;
        break;
      case CameraSim::Background::Timeout:
        // The device's estimate ran out: it reports a countdown of 0 once, then gives up.
        if (s.countdown == 0 && s.position > cam.backgroundStep * 3) s.position = -1;
        if (s.position >= 200) s.position = 199;
        break;
    }
  } else {
    return {};  // a poll with no save running
  }
  if (s.position == 201 || s.position == -1) s.running = false;
  Bytes r;
  put(r, 0, s.position);
  put(r, 4, s.countdown);
  out.push_back({d.reply(CMD_BACKGROUND, r, h.channel)});
  LinkAction a;
  a.silenceMs = cam.backgroundReplyDelayMs;
  return a;
}

LinkAction onParamStatus(SimDevice& d, const PacketHeader&, ByteView, Out& out) {
  CameraParamStatus s;
  s.names = d.camera.paramNames;
  out.push_back({d.reply(CMD_CAMERA_PARAM_STATUS, s.encode())});
  return {};
}

}  // namespace

void installCameraHandlers(SimDevice::HandlerTable& t) {
  for (uint32_t code : {CMD_CHANNEL_PICTURE, CMD_AUX_PICTURE_1, CMD_AUX_PICTURE_2, CMD_OVERLAY_FRAME})
    t[code] = onPictureRequest;
  t[CMD_CAMERA_PARAM_CH1] = onCameraParamUpload;
  t[CMD_CAMERA_PARAM_CH2] = onCameraParamUpload;
  t[CMD_BACKGROUND] = onBackground;
  t[CMD_CAMERA_PARAM_STATUS] = onParamStatus;
}

}  // namespace tarvo::sim
